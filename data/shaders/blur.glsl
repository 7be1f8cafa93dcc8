#version 120
// Glow: light above a threshold spreads into a halo around it. A close pair
// of taps gives a tight bloom and a far pair the wide halo; neighbouring
// pixels take the pairs at right angles to each other (a checkerboard) and
// at different reaches, so the eye sees a round glow rather than copies of
// the light. Offsets are in
// pixels of the show's resolution, so the glow looks the same at any target
// size. Four nearest taps and no trigonometry: this pass runs on every frame
// of every scene, and on the software renderer every operation counts.

uniform vec2 resolution;
uniform sampler2D texture0; // the frame
uniform sampler2D texture1; // noise (not needed here)
uniform sampler2D texture2; // noise (not needed here)
uniform float time;
uniform float value;
varying vec2 texCoord;

const float kThreshold = 0.45;  // light above this glows

void main()
{
    vec3 c = texture2D(texture0, texCoord).rgb;
    vec2 px = 1.0 / resolution;

    float odd = fract((gl_FragCoord.x + gl_FragCoord.y - 1.0) * 0.5) * 2.0;  // 0 or 1, a checkerboard
    // The reach of the far pair changes from pixel to pixel (interleaved
    // gradient noise, fixed on the screen), so thin bright lines spread into
    // a halo instead of leaving sharp copies of themselves.
    float reach = 0.55 + 0.9 * fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    vec2 near = mix(vec2(4.0, 2.0), vec2(-2.0, 4.0), odd) * (0.75 + 0.5 * reach) * px;
    vec2 far = mix(vec2(15.0, 7.0), vec2(-7.0, 15.0), odd) * reach * px;

    vec3 glow = (max(texture2D(texture0, texCoord + near).rgb - kThreshold, 0.0)
               + max(texture2D(texture0, texCoord - near).rgb - kThreshold, 0.0)) * 0.45
              + (max(texture2D(texture0, texCoord + far).rgb - kThreshold, 0.0)
               + max(texture2D(texture0, texCoord - far).rgb - kThreshold, 0.0)) * 0.3;

    gl_FragColor = vec4(c + glow * 0.6, 1.0);
}

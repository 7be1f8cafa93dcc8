#version 120
// Glow: light above a threshold spreads into a halo around it. Two close
// taps on a fixed diagonal give a tight, smooth bloom; two far taps, turned
// per pixel by an interleaved gradient pattern, give the wide halo (the
// pattern is fixed on the screen, so it does not crawl from frame to frame).
// Offsets are in pixels of the show's resolution, so the glow looks the
// same at any target size. Only four taps: this pass runs on every frame,
// and on the software renderer every read counts.

uniform vec2 resolution;
uniform sampler2D texture0; // the frame
uniform sampler2D texture1; // noise (unused: the turn pattern is computed)
uniform sampler2D texture2; // noise (unused)
uniform float time;
uniform float value;
varying vec2 texCoord;

const float kThreshold = 0.45;  // light above this glows

vec3 bright(vec2 uv)
{
    return max(texture2D(texture0, uv).rgb - kThreshold, 0.0);
}

void main()
{
    vec3 c = texture2D(texture0, texCoord).rgb;
    vec2 px = 1.0 / resolution;

    float ign = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    float a = ign * 6.2832;
    vec2 far = vec2(cos(a), sin(a)) * (14.0 + 14.0 * fract(ign * 7.0)) * px;
    vec2 near = vec2(4.0, 3.0) * px;

    vec3 glow = (bright(texCoord + near) + bright(texCoord - near)) * 0.45
              + (bright(texCoord + far) + bright(texCoord - far)) * 0.3;

    gl_FragColor = vec4(c + glow * 0.6, 1.0);
}

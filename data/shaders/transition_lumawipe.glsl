#version 120
// Luma wipe: the incoming scene arrives through its own light, its
// brightest parts first and its shadows last, over a soft threshold.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 CYAN = vec3(0.125, 0.910, 1.000);

const float SOFT = 0.12;

void main()
{
    // Outside a transition (blend 0, every frame of a scene) the incoming
    // picture is not shown: all pixels read one texel of it, from the cache.
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    if (blend <= 0.0) {
        gl_FragColor = a;
    } else if (blend >= 1.0) {
        gl_FragColor = b;
    } else {
        float luma = dot(b.rgb, vec3(0.2126, 0.7152, 0.0722));
        float s = 1.0 - clamp(luma, 0.0, 1.0);
        float edge = blend * (1.0 + 2.0 * SOFT) - SOFT;
        float m = 1.0 - smoothstep(edge - SOFT, edge + SOFT, s);
        vec3 c = mix(a.rgb, b.rgb, m);
        // The threshold glows faintly where it passes.
        c += CYAN * 0.25 * exp(-abs(s - edge) * 40.0) * sin(blend * 3.14159);
        gl_FragColor = vec4(c, 1.0);
    }
}

#version 120
// Linear wipe: a straight, softened edge crosses the screen in the direction
// "custom" (degrees; 0 moves right, 90 up, 180 left) and leaves the
// incoming scene behind it. A thin line of light rides on the edge.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 CYAN = vec3(0.125, 0.910, 1.000);
uniform float custom;

// Width of the soft edge, as a fraction of the distance the edge travels.
const float SOFT = 0.015;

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
        float aspect = resolution.x / resolution.y;
        vec2 p = (texCoord - 0.5) * vec2(aspect, 1.0);
        float angle = radians(custom);
        vec2 d = vec2(cos(angle), sin(angle));
        // Half the screen's extent along d: s runs 0..1 from the corner the
        // edge starts at to the one it leaves at.
        float extent = 0.5 * (abs(d.x) * aspect + abs(d.y));
        float s = dot(p, d) / extent * 0.5 + 0.5;
        float edge = blend * (1.0 + 2.0 * SOFT) - SOFT;
        float m = 1.0 - smoothstep(edge - SOFT, edge + SOFT, s);
        vec3 c = mix(a.rgb, b.rgb, m);
        float pixels = abs(s - edge) * 2.0 * extent * resolution.y;
        c += CYAN * exp(-pixels * 0.25) * 0.8 * sin(blend * 3.14159);
        gl_FragColor = vec4(c, 1.0);
    }
}

#version 120
// Radial wipe: a hand sweeps clockwise from twelve o'clock round the centre
// of the screen and leaves the incoming scene behind it, like the clock
// that opens the show. A line of light rides on the hand.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 CYAN = vec3(0.125, 0.910, 1.000);

const float TAU = 6.2831853;
// Softness of the hand, in turns.
const float SOFT = 0.004;

float covered(float turns, float edge)
{
    return 1.0 - smoothstep(edge - SOFT, edge + SOFT, turns);
}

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
        float px = 1.0 / resolution.y;
        float turns = fract(atan(p.x, p.y) / TAU);  // 0 at twelve, clockwise
        float edge = blend * (1.0 + 2.0 * SOFT) - SOFT;
        float m = covered(turns, edge);
        // Along the twelve o'clock line the picture jumps from the first
        // turn to the last: blend the two sides over a pixel.
        if (p.y > 0.0 && abs(p.x) < px)
            m = mix(covered(1.0, edge), covered(0.0, edge), clamp(p.x / px + 0.5, 0.0, 1.0));
        vec3 c = mix(a.rgb, b.rgb, m);
        float r = length(p);
        float pixels = abs(turns - edge) * TAU * r / px;
        c += CYAN * exp(-pixels * 0.25) * 0.8 * sin(blend * 3.14159) * smoothstep(0.0, 0.05, r);
        gl_FragColor = vec4(c, 1.0);
    }
}

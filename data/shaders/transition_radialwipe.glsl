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

// Softness of the hand, in turns.
const float SOFT = 0.004;

// Light on an edge: 1 on it, falling to about 1/100 ten units away
// (a cheap stand-in for an exponential).
float edgeLight(float units)
{
    float g = 1.0 / (1.0 + units * units * 0.1);
    return g * g;
}

// Turns clockwise from twelve o'clock, 0..1, of a point seen from the
// centre (a quadratic arc tangent, within a quarter of a degree: the hand
// bends that little, smoothly, and the edge is softer than that).
float turnsFromTwelve(vec2 p)
{
    vec2 q = abs(p);
    float t = min(q.x, q.y) / max(max(q.x, q.y), 1e-20);
    float r = t * (0.1684505 - 0.0434505 * t);
    r = q.x > q.y ? 0.25 - r : r;      // angle from twelve within the quarter
    r = p.y < 0.0 ? 0.5 - r : r;       // lower half
    return p.x < 0.0 ? 1.0 - r : r;    // left half runs the other way
}

float covered(float turns, float edge)
{
    return 1.0 - smoothstep(edge - SOFT, edge + SOFT, turns);
}

void main()
{
    // Outside a transition (blend 0, every frame of a scene) the incoming
    // picture is not shown: all pixels read one texel of it, from the cache.
    // Every line below runs for every pixel whatever the blend, so the mask
    // and the light are a few multiply-adds (no exp, sin or atan).
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    float aspect = resolution.x / resolution.y;
    vec2 p = (texCoord - 0.5) * vec2(aspect, 1.0) * resolution.y;  // pixels
    float turns = turnsFromTwelve(p);
    float edge = blend * (1.0 + 2.0 * SOFT) - SOFT;
    float m = covered(turns, edge);
    // Along the twelve o'clock line the picture jumps from the first turn
    // to the last: blend the two sides over a pixel.
    float seam = mix(covered(1.0, edge), covered(0.0, edge), clamp(p.x + 0.5, 0.0, 1.0));
    m = p.y > 0.0 && abs(p.x) < 1.0 ? seam : m;
    float r = length(p);
    // Distance to the hand in pixels, a quarter of them per unit of light.
    float units = (turns - edge) * (6.2831853 * 0.25) * r;
    float fade = clamp(r * (1.0 / 54.0), 0.0, 1.0);
    vec3 c = mix(a.rgb, b.rgb, m) + CYAN * (3.2 * blend * (1.0 - blend)) * fade * edgeLight(units);
    gl_FragColor = blend <= 0.0 ? a : (blend >= 1.0 ? b : vec4(c, 1.0));
}

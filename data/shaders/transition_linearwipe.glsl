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

// Light on an edge: 1 on it, falling to about 1/100 ten units away
// (a cheap stand-in for an exponential).
float edgeLight(float units)
{
    float g = 1.0 / (1.0 + units * units * 0.1);
    return g * g;
}

// Cosine and sine of an angle given in turns, to about 0.001: a corrected
// parabola per half turn. The angle depends on uniforms only, yet the
// renderer evaluates it for every block of pixels: this is a third of the
// cost of cos() and sin().
vec2 cosSinTurns(float turns)
{
    vec2 x = fract(vec2(turns + 0.25, turns) + 0.5) * 2.0 - 1.0;
    vec2 y = 4.0 * x * (1.0 - abs(x));
    return y + 0.225 * y * (abs(y) - 1.0);
}

void main()
{
    // Outside a transition (blend 0, every frame of a scene) the incoming
    // picture is not shown: all pixels read one texel of it, from the cache.
    // Every line below runs for every pixel whatever the blend, so the mask
    // and the light are a few multiply-adds (no exp, sin, cos or atan).
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    float aspect = resolution.x / resolution.y;
    vec2 d = cosSinTurns(custom * (1.0 / 360.0));
    // Half the screen's extent along d, in screen heights: s runs 0..1 from
    // the corner the edge starts at to the one it leaves at.
    float extent = 0.5 * (abs(d.x) * aspect + abs(d.y));
    vec2 dir = d * vec2(aspect, 1.0) * (0.5 / extent);
    float s = dot(texCoord - 0.5, dir) + 0.5;
    float edge = blend * (1.0 + 2.0 * SOFT) - SOFT;
    float m = 1.0 - smoothstep(edge - SOFT, edge + SOFT, s);
    // Distance to the edge in pixels, a quarter of them per unit of light.
    float units = (s - edge) * (0.5 * extent * resolution.y);
    vec3 c = mix(a.rgb, b.rgb, m) + CYAN * (3.2 * blend * (1.0 - blend)) * edgeLight(units);
    gl_FragColor = blend <= 0.0 ? a : (blend >= 1.0 ? b : vec4(c, 1.0));
}

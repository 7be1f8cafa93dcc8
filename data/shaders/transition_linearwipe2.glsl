#version 120
// Second linear wipe: the screen is cut into slats across the direction
// "custom" (degrees, 0 moves right); each slat wipes on its own, a little
// behind or ahead of its neighbours, so the edge arrives as a ragged,
// sliced front with light on each slat's edge.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 CYAN = vec3(0.125, 0.910, 1.000);
uniform float custom;

const float SOFT = 0.02;
// Slats across the screen (1080 / 12 = 90 rows each: their borders fall
// between pixel rows when the wipe runs horizontally).
const float SLATS = 12.0;
// How far the last slat trails the first, in units of the whole wipe.
const float SPREAD = 0.35;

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
    vec2 across = vec2(-d.y, d.x);
    float extent = 0.5 * (abs(d.x) * aspect + abs(d.y));
    float width = 0.5 * (abs(across.x) * aspect + abs(across.y));
    vec2 p = texCoord - 0.5;
    float s = dot(p, d * vec2(aspect, 1.0) * (0.5 / extent)) + 0.5;
    float slat = floor((dot(p, across * vec2(aspect, 1.0) * (0.5 / width)) + 0.5) * SLATS);
    // Each slat's delay, 0..1, scattered but fixed.
    float delay = fract(slat * 0.618034 + 0.31);
    float own = clamp(blend * (1.0 + SPREAD) - SPREAD * delay, 0.0, 1.0);
    float edge = own * (1.0 + 2.0 * SOFT) - SOFT;
    float m = 1.0 - smoothstep(edge - SOFT, edge + SOFT, s);
    // Distance to the edge in pixels, a fifth of them per unit of light.
    float units = (s - edge) * (0.4 * extent * resolution.y);
    vec3 c = mix(a.rgb, b.rgb, m) + CYAN * (2.8 * own * (1.0 - own)) * edgeLight(units);
    gl_FragColor = blend <= 0.0 ? a : (blend >= 1.0 ? b : vec4(c, 1.0));
}

#version 120
// Aperture: a six-bladed iris, turning as it moves. "mode" 1 opens it from
// the centre onto the incoming scene; any other mode closes it over the
// outgoing scene, the incoming one showing around it. A ring of light
// traces the blades' edge.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 CYAN = vec3(0.125, 0.910, 1.000);
uniform int mode;

// Apothem that covers the whole screen, corners included (the half diagonal
// is 1.02 of the screen height).
const float COVER = 1.06;

// Light on an edge: 1 on it, falling to about 1/100 ten units away
// (a cheap stand-in for an exponential).
float edgeLight(float units)
{
    float g = 1.0 / (1.0 + units * units * 0.1);
    return g * g;
}

// Signed distance to a regular hexagon of apothem r.
float hexagon(vec2 p, float r)
{
    const vec3 k = vec3(-0.866025404, 0.5, 0.577350269);
    p = abs(p);
    p -= 2.0 * min(dot(k.xy, p), 0.0) * k.xy;
    p -= vec2(clamp(p.x, -k.z * r, k.z * r), r);
    return length(p) * sign(p.y);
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
    float px = 1.0 / resolution.y;
    bool opening = mode == 1;
    float open = opening ? blend : 1.0 - blend;
    // The blades turn 1.2 radians over the whole move; the turn and the
    // scale to pixels folded into one matrix.
    vec2 cs = cosSinTurns(open * (1.2 / 6.2831853)) * resolution.y;
    mat2 spin = mat2(cs.x, cs.y, -cs.y, cs.x);
    vec2 p = spin * ((texCoord - 0.5) * vec2(aspect, 1.0));
    // In pixels from here on.
    float d = hexagon(p, open * (COVER * resolution.y + 4.0)) + 2.0;
    float inside = clamp(0.5 - d, 0.0, 1.0);
    // Opening shows the incoming scene inside; closing keeps the outgoing
    // one inside.
    float m = opening ? inside : 1.0 - inside;
    vec3 c = mix(a.rgb, b.rgb, m) + CYAN * (3.2 * blend * (1.0 - blend)) * edgeLight(d * 0.3);
    gl_FragColor = blend <= 0.0 ? a : (blend >= 1.0 ? b : vec4(c, 1.0));
}

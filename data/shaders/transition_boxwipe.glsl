#version 120
// Box wipe: a rectangle of the screen's shape. "mode" 1 shrinks the
// outgoing scene into the centre, the incoming one closing in from the
// edges; any other mode grows the incoming scene out of the centre. A thin
// frame of light rides on the box's edge.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 CYAN = vec3(0.125, 0.910, 1.000);
uniform int mode;

// Light on an edge: 1 on it, falling to about 1/100 ten units away
// (a cheap stand-in for an exponential).
float edgeLight(float units)
{
    float g = 1.0 / (1.0 + units * units * 0.1);
    return g * g;
}

void main()
{
    // Outside a transition (blend 0, every frame of a scene) the incoming
    // picture is not shown: all pixels read one texel of it, from the cache.
    // Every line below runs for every pixel whatever the blend, so the mask
    // and the light are a few multiply-adds (no exp, sin or atan).
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    // In pixels from the centre, so the edge is one pixel soft on all four
    // sides.
    vec2 halfsize = 0.5 * resolution;
    vec2 p = (texCoord - 0.5) * resolution;
    bool shrinking = mode == 1;
    float size = shrinking ? 1.0 - blend : blend;
    vec2 box = size * (halfsize + 2.0) - 1.0;
    vec2 q = abs(p) - box;
    float d = max(q.x, q.y);
    float inside = clamp(0.5 - d, 0.0, 1.0);
    float m = shrinking ? 1.0 - inside : inside;
    vec3 c = mix(a.rgb, b.rgb, m) + CYAN * (3.2 * blend * (1.0 - blend)) * edgeLight(d * 0.3);
    gl_FragColor = blend <= 0.0 ? a : (blend >= 1.0 ? b : vec4(c, 1.0));
}

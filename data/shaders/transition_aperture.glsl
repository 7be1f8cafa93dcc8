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

// Signed distance to a regular hexagon of apothem r.
float hexagon(vec2 p, float r)
{
    const vec3 k = vec3(-0.866025404, 0.5, 0.577350269);
    p = abs(p);
    p -= 2.0 * min(dot(k.xy, p), 0.0) * k.xy;
    p -= vec2(clamp(p.x, -k.z * r, k.z * r), r);
    return length(p) * sign(p.y);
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
        bool opening = mode == 1;
        float open = opening ? blend : 1.0 - blend;
        float turn = open * 1.2;
        p = mat2(cos(turn), sin(turn), -sin(turn), cos(turn)) * p;
        float d = hexagon(p, open * (COVER + 4.0 * px)) + 2.0 * px;
        float inside = clamp(0.5 - d / px, 0.0, 1.0);
        // Opening shows the incoming scene inside; closing keeps the
        // outgoing one inside.
        float m = opening ? inside : 1.0 - inside;
        vec3 c = mix(a.rgb, b.rgb, m);
        c += CYAN * exp(-abs(d) / px * 0.3) * 0.8 * sin(blend * 3.14159);
        gl_FragColor = vec4(c, 1.0);
    }
}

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
        // In pixels from the centre, so the edge is one pixel soft on all
        // four sides.
        vec2 halfsize = 0.5 * resolution;
        vec2 p = (texCoord - 0.5) * resolution;
        bool shrinking = mode == 1;
        float size = shrinking ? 1.0 - blend : blend;
        vec2 box = size * (halfsize + 2.0) - 1.0;
        float d = max(abs(p.x) - box.x, abs(p.y) - box.y);
        float inside = clamp(0.5 - d, 0.0, 1.0);
        float m = shrinking ? 1.0 - inside : inside;
        vec3 c = mix(a.rgb, b.rgb, m);
        c += CYAN * exp(-abs(d) * 0.3) * 0.8 * sin(blend * 3.14159);
        gl_FragColor = vec4(c, 1.0);
    }
}

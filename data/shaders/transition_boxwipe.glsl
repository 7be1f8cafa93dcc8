#version 120
// Box wipe: a rectangle of the screen's shape shrinks the outgoing scene
// into the centre, the incoming one closing in from the edges. A thin
// frame of light rides on the box's edge.
//
// It serves the show's records that way round ("mode" 1): "mode" is not
// read, and nothing draws the growing box.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only

// The light at its strength in the middle of the wipe (then times
// blend * (1 - blend)).
const vec3 kLight = kCyan * 3.2;

void main()
{
    // At blend 0 (every frame of a scene) the incoming picture is read at
    // one texel, from the cache.
    // The mask is exactly 0 at blend 0 and 1 at blend 1 and the light 0 at
    // both, so no end needs a select.
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    // Distance outside the box in pixels (1920 x 1080, from the centre), so
    // the edge is one pixel soft on all four sides. The box's half size is
    // (1 - blend) * (962, 542) - 1: a pixel beyond the screen at blend 0,
    // -1 (nothing left of it) at blend 1.
    float d = max(abs(texCoord.x * 1920.0 - 960.0) + (blend * 962.0 - 961.0),
                  abs(texCoord.y * 1080.0 - 540.0) + (blend * 542.0 - 541.0));
    float m = clamp(d + 0.5, 0.0, 1.0);
    // Light: falls linearly to nothing 14 pixels either side of the edge.
    float strength = blend - blend * blend;
    float l = max(strength - abs(d) * (strength * (1.0 / 14.0)), 0.0);
    vec3 c = a.rgb + (b.rgb - a.rgb) * m + kLight * l;
    gl_FragColor = vec4(c, a.a);
}

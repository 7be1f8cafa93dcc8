#version 120
// Box wipe: a rectangle of the screen's shape shrinks the outgoing scene
// into the centre, the incoming one closing in from the edges. A thin
// frame of light rides on the box's edge.
//
// The show's timing runs it only that way round ("mode" 1), and that is
// the only way it serves: "mode" is not read. Choosing between shrinking
// and growing would cost a few more operations per pixel, for every frame
// of the event, not only during the wipe.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
varying vec2 texCoord;

// The light's colour (0.125, 0.910, 1.000) times its strength in the
// middle of the wipe, 3.2 (then times blend * (1 - blend)).
const vec3 LIGHT = vec3(0.400, 2.912, 3.200);

void main()
{
    // Outside a transition (blend 0, every frame of a scene) the incoming
    // picture is not shown: all pixels read one texel of it, from the cache.
    // Every line below runs for every pixel whatever the blend, and so does
    // any expression of the uniforms alone: the mask and the light are a
    // short chain of multiply-adds, and the mask is exactly 0 at blend 0
    // and 1 at blend 1 and the light 0 at both, so no end needs a select.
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
    vec3 c = a.rgb + (b.rgb - a.rgb) * m + LIGHT * l;
    gl_FragColor = vec4(c, a.a);
}

#version 120
// Linear wipe: a straight, softened edge crosses the screen and leaves the
// incoming scene behind it. A thin line of light rides on the edge.
//
// It serves the show's two records, their directions folded into
// constants: "custom" below 0 is the downward wipe, tilted 5 degrees (-85:
// the edge moves down and a little to the right), anything else the wipe
// to the left (180). Other angles are not drawn.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
uniform float custom;        // the direction in degrees: -85 or 180

// The light at its strength in the middle of the wipe (then times
// blend * (1 - blend)).
const vec3 kLight = kCyan * 3.2;

// Per direction, the edge as a ramp across texCoord: r = dot(texCoord,
// ramp.xy) + 34.33 * blend + ramp.z is 0 on the outgoing side of the soft
// edge and 1 on the incoming side. The edge is soft over 3% of the
// distance it travels (corner to corner along the direction: 1920 pixels
// to the left, 1243 downward) and starts and ends just off the screen, so
// blend 0 and 1 give the two pictures exactly: 33.33 = 1 / 0.03, 34.33 =
// 1.03 / 0.03. ramp.w turns r - 0.5 into the distance from the edge in
// units of the light's reach, 18 pixels (softness in pixels / 18).
const vec4 kLeft = vec4(33.333333, 0.0, -33.333333, 3.2);
const vec4 kDown = vec4(-4.486676, 28.846657, -28.846657, 2.072049);

void main()
{
    // At blend 0 (every frame of a scene) the incoming picture is read at
    // one texel, from the cache.
    // Mask and light are exactly 0 at blend 0 (and the mask 1 and the
    // light 0 at blend 1), so no end needs a select.
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    vec4 ramp = custom < 0.0 ? kDown : kLeft;
    float r = texCoord.x * ramp.x + (texCoord.y * ramp.y + (blend * 34.333333 + ramp.z));
    float m = clamp(r, 0.0, 1.0);
    // Light: (1 - x^2)^2 of the distance in reaches, nothing beyond.
    float x = r * ramp.w - 0.5 * ramp.w;
    float l = max(1.0 - x * x, 0.0);
    vec3 c = a.rgb + (b.rgb - a.rgb) * m + kLight * (l * l * (blend - blend * blend));
    gl_FragColor = vec4(c, a.a);
}

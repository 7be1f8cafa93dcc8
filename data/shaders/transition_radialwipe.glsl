#version 120
// Radial wipe: a hand sweeps clockwise from twelve o'clock round the centre
// of the screen and leaves the incoming scene behind it, like the clock
// that opens the show. A line of light rides on the hand.
//
// It serves the show's record, clockwise ("mode" and "custom" are not
// read). There is no angle per pixel: the hand is a line through the
// centre. In its first half turn the incoming scene shows right of the
// twelve o'clock line and behind the hand's line, in the second right of
// it or behind the hand's line. Both edges are ramps 4 pixels wide, the
// twelve o'clock one too, so the switch between the two halves moves
// nothing. The ramps sit 1.5 pixels off the lines at the ends (none in the
// middle): at blend 0 no pixel centre is reached, at blend 1 every one is
// covered, so the ends are the two pictures exactly.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only

// Ramps per pixel across the edges (4 pixels wide).
const float kRamp = 0.25;
// Half width of the light on the hand, in pixels.
const float kLight = 20.0;

void main()
{
    // At blend 0 (every frame of a scene) the incoming picture is read at
    // one texel, from the cache.
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    // Sine and cosine of the hand's angle, blend turns from twelve o'clock:
    // a corrected parabola per half turn (within 0.001), exact at the ends.
    float x = 2.0 * blend - 1.0;
    float ax = abs(x);
    float z = ax - 0.5;
    float s = x * (4.0 * ax - 4.0);
    float co = z * (4.0 - 4.0 * abs(z));
    s *= 0.775 + 0.225 * abs(s);
    co *= 0.775 + 0.225 * abs(co);
    // Right of twelve o'clock (u) and behind the hand (v), both rising by kRamp
    // per pixel and 0.5 on the line at mid-transition; the offset of the
    // ends folded in.
    float c = 0.5 + x * (0.5 - 0.5 * kRamp);
    float u = texCoord.x * (1920.0 * kRamp) + (c - 960.0 * kRamp);
    float v = texCoord.x * (-1920.0 * kRamp * co)
            + (texCoord.y * (1080.0 * kRamp * s) + (c + (960.0 * kRamp) * co - (540.0 * kRamp) * s));
    // Both (the smaller) in the first half turn, either (the larger) in the
    // second: the smaller of the two with their signs turned.
    float sg = blend < 0.5 ? 1.0 : -1.0;
    float m = clamp(min(u * sg, v * sg) * sg, 0.0, 1.0);
    // The light: a bump across the hand, cut off towards the centre along
    // it (in units of 54 pixels) so that it stays on the hand and off the
    // line's far side.
    float q = v * (1.0 / (kRamp * kLight)) - 0.5 / (kRamp * kLight);
    float along = texCoord.x * (1920.0 / 54.0 * s)
                + (texCoord.y * (1080.0 / 54.0 * co) - ((960.0 / 54.0) * s + (540.0 / 54.0) * co));
    float g = max(min(1.0 - q * q, along), 0.0);
    vec3 col = mix(a.rgb, b.rgb, m) + kCyan * (g * g * (3.2 * blend * (1.0 - blend)));
    gl_FragColor = vec4(col, 1.0);
}

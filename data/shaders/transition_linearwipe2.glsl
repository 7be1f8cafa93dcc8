#version 120
// Second linear wipe: the screen is cut into twelve horizontal slats and
// each wipes from left to right on its own, a little behind or ahead of its
// neighbours, so the edge arrives as a ragged, sliced front with light on
// each slat's edge.
//
// It serves the show's one record, left to right: "custom" is not read and
// other directions are not drawn.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only

// The light at its strength in the middle of a slat's wipe (then times
// own * (1 - own) below).
const vec3 kLight = kCyan * 2.8;

// Slats across the screen (1080 / 12 = 90 rows each: their borders fall
// between pixel rows).
const float kSlats = 12.0;

// A slat's own progress: own = 1.35 * blend - 0.35 * delay, its delay
// 0..1 scattered but fixed, so the last slat trails the first by 0.35 of
// the wipe. Its edge is soft over 4% of the width (77 pixels) and runs
// from just off the left side (own 0) to just off the right (own 1): the
// ramp r = 26 * own - 25 * texCoord.x is 0 on the outgoing side of the
// soft edge and 1 on the incoming side (26 = 1.04 / 0.04).

void main()
{
    // At blend 0 (every frame of a scene) the incoming picture is read at
    // one texel, from the cache.
    // Before a slat
    // starts (own < 0) or after it ends (own > 1) its edge is more than 38
    // pixels off the screen and the light reaches 23, so both are exactly
    // 0 (and the mask 1 at the end) without a clamp of own, and blend 0
    // and 1 give the two pictures exactly without a select.
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    float delay = fract(floor(texCoord.y * kSlats) * 0.618034 + 0.31);
    float own = blend * 1.35 - 0.35 * delay;
    float r = own * 26.0 - 25.0 * texCoord.x;
    float m = clamp(r, 0.0, 1.0);
    // Light: (1 - x^2)^2 of the distance from the edge in units of 22.6
    // pixels (77 / 22.6 = 3.4), nothing beyond.
    float x = r * 3.4 - 1.7;
    float l = max(1.0 - x * x, 0.0);
    vec3 c = a.rgb + (b.rgb - a.rgb) * m + kLight * (l * l * (own - own * own));
    gl_FragColor = vec4(c, a.a);
}

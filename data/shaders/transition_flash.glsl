#version 120
// Flash: the outgoing scene burns out into white, the incoming one comes
// back out of it. The brightest parts of the picture blow out first, as on
// film; the change of scene hides in the middle, under the full flash. The
// show centres it on its event's start (an impact), so the full flash lands
// on the downbeat and the new scene comes out of it over the first beat;
// after the start both of its pictures are the incoming scene.
//
// It serves the show's record: the flash is white (the pass's "color" is
// always white and is not read). The scene changes at the middle, where the
// flash is full, and the picture is one scale and one offset of the scene
// showing: at blend 0 the outgoing picture times 1 plus 0, at blend 1 the
// incoming one, exactly. Alpha is 1: the glow pass after this one reads
// colour only.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only

void main()
{
    // At blend 0 (every frame of a scene) the incoming picture is read at
    // one texel, from the cache.
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    // 0 at both ends, 1 in the middle; quick to rise, slow to fade.
    float x = 1.0 - abs(2.0 * blend - 1.0);
    float x2 = x * x;
    float flash = blend < 0.5 ? x2 * x : x2;
    float white = smoothstep(0.55, 1.0, flash);
    float keep = 1.0 - white;
    float glow = keep * flash;
    // The flash adds light, more where the picture is bright (twice its
    // luma), and the white then covers it.
    vec3 base = blend < 0.5 ? a.rgb : b.rgb;
    float luma2 = dot(base, vec3(0.4252, 1.4304, 0.1444));
    gl_FragColor = vec4(base * keep + (luma2 * glow + (glow + white)), 1.0);
}

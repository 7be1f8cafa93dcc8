#version 120
// Luma wipe: the incoming scene arrives through its own light, its
// brightest parts first and its shadows last, over a soft threshold that
// glows faintly where it passes. No record of the show runs it; any record
// draws the same.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only

const float kSoft = 0.12;  // half the threshold's width, in luma

void main()
{
    // At blend 0 (every frame of a scene) the incoming picture is read at
    // one texel, from the cache.
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    float luma = dot(b.rgb, vec3(0.2126, 0.7152, 0.0722));
    float s = 1.0 - clamp(luma, 0.0, 1.0);
    float edge = blend * (1.0 + 2.0 * kSoft) - kSoft;
    float m = 1.0 - smoothstep(edge - kSoft, edge + kSoft, s);
    // The threshold glows faintly where it passes.
    float x = (s - edge) * 25.0;
    float g = 1.0 / (1.0 + x * x);
    vec3 c = mix(a.rgb, b.rgb, m) + kCyan * (blend * (1.0 - blend)) * g;
    gl_FragColor = blend <= 0.0 ? a : (blend >= 1.0 ? b : vec4(c, 1.0));
}

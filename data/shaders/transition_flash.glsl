#version 120
// Flash: the outgoing scene burns out into "color", the incoming one comes
// back out of it. The brightest parts of the picture blow out first, as on
// film; the change of scene hides in the middle, under the full flash.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 CYAN = vec3(0.125, 0.910, 1.000);
uniform vec3 color;

void main()
{
    // Outside a transition (blend 0, every frame of a scene) the incoming
    // picture is not shown: all pixels read one texel of it, from the cache.
    // Every line below runs for every pixel whatever the blend, so the mask
    // and the light are a few multiply-adds (no exp, sin or atan).
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    // 0 at both ends, 1 in the middle; quick to rise, slow to fade (blend
    // only: the same for every pixel).
    float x = blend < 0.5 ? blend * 2.0 : (1.0 - blend) * 2.0;
    float flash = blend < 0.5 ? x * x * x : x * x;
    float cut = smoothstep(0.45, 0.55, blend);
    float white = smoothstep(0.55, 1.0, flash);
    vec3 base = mix(a.rgb, b.rgb, cut);
    float luma = dot(base, vec3(0.2126, 0.7152, 0.0722));
    vec3 burnt = base + color * (flash + 2.0 * flash * luma);
    vec3 c = mix(burnt, color, white);
    gl_FragColor = blend <= 0.0 ? a : (blend >= 1.0 ? b : vec4(c, 1.0));
}

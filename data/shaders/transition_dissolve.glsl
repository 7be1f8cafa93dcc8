#version 120
// Dissolve: a cross-fade from the outgoing scene to the incoming one.
// The middle of the fade is dithered so slow dissolves of dark gradients
// do not band; the ends are the two pictures exactly.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 CYAN = vec3(0.125, 0.910, 1.000);

float dither()
{
    return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
}

void main()
{
    // Outside a transition (blend 0, every frame of a scene) the incoming
    // picture is not shown: all pixels read one texel of it, from the cache.
    // Every line below runs for every pixel whatever the blend, so the mask
    // and the light are a few multiply-adds (no exp, sin or atan).
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    float middle = 4.0 / 255.0 * blend * (1.0 - blend);
    vec3 c = mix(a.rgb, b.rgb, blend) + dither() * middle;
    gl_FragColor = blend <= 0.0 ? a : (blend >= 1.0 ? b : vec4(c, 1.0));
}

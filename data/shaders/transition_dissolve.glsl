#version 120
// Dissolve: a cross-fade from the outgoing scene to the incoming one.
// The ends are the two pictures exactly: a + (b - a) * blend is a at 0 and
// b at 1 to far below one step of the 8-bit frame, so no selects are needed
// for them. (The finishing pass's grain dithers the whole picture, so slow
// dissolves of dark gradients do not band without a dither of their own.)

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only
varying vec2 texCoord;

void main()
{
    // Outside a transition (blend 0, every frame of a scene) the incoming
    // picture is not shown: all pixels read one texel of it, from the cache.
    // Every line runs for every pixel whatever the blend, so it is kept to
    // the two reads and one mix.
    vec3 a = texture2D(texture0, texCoord).rgb;
    vec3 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5)).rgb;
    gl_FragColor = vec4(mix(a, b, blend), 1.0);
}

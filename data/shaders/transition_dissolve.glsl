#version 120
// Dissolve: a cross-fade from the outgoing scene to the incoming one.
// The ends are the two pictures exactly: the mix is a at 0 and b at 1 to
// far below one step of the 8-bit frame. It serves every record ("mode"
// and "custom" mean nothing to it).

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only

void main()
{
    // At blend 0 (every frame of a scene) the incoming picture is read at
    // one texel, from the cache.
    vec3 a = texture2D(texture0, texCoord).rgb;
    vec3 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5)).rgb;
    gl_FragColor = vec4(mix(a, b, blend), 1.0);
}

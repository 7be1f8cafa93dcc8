#version 120
// The finish: a faint barrel of the lens, a vignette, a grade that lifts the
// blacks to the show's blue-black and turns each state a hair warmer or
// cooler, and film grain from the noise picture, which also dithers the
// result to 8 bits.
//
// Kept to two reads and a few multiply-adds: this pass runs on every frame
// of every scene, and on the software renderer a shader this simple costs
// little more than a plain copy. The noise is read at coordinates that are a
// scale of texCoord, one texel per pixel of the show, jumping by whole
// texels 24 times a second.

uniform vec2 resolution;
uniform sampler2D texture0; // the frame with its glow
uniform sampler2D texture1; // noise
uniform sampler2D texture2; // noise (the same picture; one read is enough)
uniform float time;
uniform int mode;
uniform int state;
uniform float value;
varying vec2 texCoord;

const vec3 kBlack = vec3(0.010, 0.013, 0.030);  // the darkest the show gets

void main()
{
    vec2 d = texCoord - 0.5;
    float r2 = d.x * d.x * 3.16 + d.y * d.y;

    // Lens: the barrel pulls the corners in a little.
    vec3 col = texture2D(texture0, texCoord - d * (0.012 * r2)).rgb;

    // time is the wall clock times 0.6: 40 steps of it are 24 a second.
    vec2 jump = floor(fract(floor(time * 40.0) * vec2(0.6180339, 0.7548777)) * 256.0) / 256.0;
    vec2 n = texture2D(texture1, texCoord * (resolution / 256.0) + jump).rg;

    float side = state == 1 || state == 3 || state == 5 ? 0.012 : -0.012;
    vec3 grade = vec3(1.04 + side, 1.03, 1.02 - side) * (1.0 - 0.42 * r2);
    gl_FragColor = vec4(col * grade + kBlack + (n.x + n.y - 1.0) * 0.022, 1.0);
}

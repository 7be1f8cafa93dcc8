#version 120
// The finish: a faint barrel of the lens, a vignette, a grade that warms the
// picture a hair and lifts the blacks to the show's blue-black, and film
// grain from the noise picture, which also dithers the result to 8 bits.

uniform sampler2D texture0;  // the frame with its glow
uniform sampler2D texture1;  // noise, 256x256
uniform sampler2D texture2;  // noise (the same picture; not read)
uniform float time;          // the wall clock times 0.6: the grain's jumps
uniform int mode;            // not read
uniform int state;           // not read
uniform float value;         // not read

const vec3 kBlack = kGround * 0.5;  // the darkest the show gets

void main()
{
    vec2 d = texCoord - 0.5;
    float r2 = d.x * d.x * 3.16 + d.y * d.y;

    // Lens: the barrel pulls the corners in a little.
    vec3 col = texture2D(texture0, texCoord - d * (0.012 * r2)).rgb;

    // One texel of the 256x256 noise per pixel of the picture, at texel
    // centres; the grain jumps by whole texels 24 times a second (time is
    // the wall clock times 0.6).
    float n = texture2D(texture1, texCoord * (resolution * (1.0 / 256.0)) + floor(time * 40.0) * vec2(157.0 / 256.0, 193.0 / 256.0)).r;

    vec3 grade = vec3(1.04, 1.03, 1.02) - 0.42 * r2;
    gl_FragColor = vec4(col * grade + (kBlack - 0.022) + n * 0.044, 1.0);
}

#version 120
// The finish: a faint barrel of the lens, a vignette, a grade that warms the
// picture a hair and lifts the blacks to the show's blue-black, and film
// grain from the noise picture, which also dithers the result to 8 bits.
//
// Kept to two reads and a few multiply-adds: this pass runs on every frame
// of every scene, and on the software renderer a shader this simple costs
// little more than a plain copy. Everything that depends on uniforms only is
// still worked out for every block of pixels, so it is kept to a few
// multiply-adds too.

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

    // One texel of the 256x256 noise per pixel of the 1920x1080 frame, at
    // texel centres; the grain jumps by whole texels 24 times a second (time
    // is the wall clock times 0.6).
    float n = texture2D(texture1, texCoord * vec2(7.5, 4.21875) + floor(time * 40.0) * vec2(157.0 / 256.0, 193.0 / 256.0)).r;

    vec3 grade = vec3(1.04, 1.03, 1.02) - 0.42 * r2;
    gl_FragColor = vec4(col * grade + (kBlack - 0.022) + n * 0.044, 1.0);
}

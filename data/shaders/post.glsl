#version 120
// The finish: a faint barrel of the lens, a gentle grade that keeps the
// show's blue-black grounds and its neon, a vignette, and film grain from
// the noise picture that also dithers the result to 8 bits. One frame read,
// one noise read and little arithmetic: this pass runs on every frame, and
// on the software renderer a colour fringe's extra read costs half as much
// again as the rest of the pass.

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
    float r2 = dot(d * vec2(1.7778, 1.0), d * vec2(1.7778, 1.0));

    // Lens: the barrel pulls the corners in a little.
    vec3 col = texture2D(texture0, texCoord - d * (0.012 * r2)).rgb;

    // Grade: a soft shoulder so bright neon keeps its hue, each state a hair
    // warmer or cooler than the last, shadows lifted towards blue-black, and
    // a vignette.
    float peak = max(max(col.r, col.g), col.b);
    float side = state == 1 || state == 3 || state == 5 ? 0.012 : -0.012;
    float v = clamp(1.1 - 0.45 * r2, 0.6, 1.0);
    col *= vec3(1.0 + side, 1.0, 1.0 - side) * (1.1 * v / (1.0 + 0.2 * peak));
    col = kBlack + col * (1.0 - kBlack);

    // Grain: one noise texel per pixel, jumping to a new place 24 times a
    // second, strongest in the mid-tones; two channels make it triangular,
    // which also dithers the gradients.
    vec2 jump = floor(fract(floor(time * 40.0) * vec2(0.6180339, 0.7548777)) * 256.0);
    vec2 n = texture2D(texture1, (gl_FragCoord.xy + jump) / 256.0).rg;
    float luma = dot(col, vec3(0.2126, 0.7152, 0.0722));
    col += (n.x + n.y - 1.0) * (0.013 + 0.077 * luma * (1.0 - luma));

    gl_FragColor = vec4(col, 1.0);
}

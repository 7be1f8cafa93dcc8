#version 120
// The finish: a faint barrel of the lens with a red fringe towards the
// corners, a gentle grade that keeps the show's blue-black grounds and its
// neon, a vignette, and film grain from the noise picture that also dithers
// the result to 8 bits. Three reads in all: this pass runs on every frame.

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
    vec2 da = d * vec2(resolution.x / resolution.y, 1.0);
    float r2 = dot(da, da);

    // Lens: the barrel pulls the corners in a little; red lands further out.
    vec2 uv = 0.5 + d * (1.0 - 0.012 * r2);
    vec3 col = texture2D(texture0, uv).rgb;
    col.r = texture2D(texture0, uv + d * r2 * 0.006).r;

    // Grade: a soft shoulder so bright neon keeps its hue, the shadows lifted
    // a hair towards blue-black, and each state turned a hair warmer or
    // cooler than the last.
    float peak = max(max(col.r, col.g), col.b);
    col *= 1.1 / (1.0 + 0.2 * peak);
    float side = state >= 0 ? mod(float(state), 2.0) * 2.0 - 1.0 : 0.0;
    col *= vec3(1.0 + 0.012 * side, 1.0, 1.0 - 0.012 * side);
    col = kBlack + col * (1.0 - kBlack);

    // Vignette.
    col *= 1.0 - 0.40 * smoothstep(0.1, 1.0, r2 * 1.1);

    // Grain: one noise texel per pixel, jumping to a new place 24 times a
    // second, strongest in the mid-tones; two channels make it triangular,
    // which also dithers the gradients.
    float frame = floor(time / 0.6 * 24.0);
    vec2 jump = floor(fract(frame * vec2(0.6180339, 0.7548777)) * 256.0);
    vec2 n = texture2D(texture1, (floor(gl_FragCoord.xy) + jump + 0.5) / 256.0).rg;
    float luma = dot(col, vec3(0.2126, 0.7152, 0.0722));
    col += (n.x + n.y - 1.0) * 0.032 * (0.4 + 2.4 * luma * (1.0 - luma));

    gl_FragColor = vec4(col, 1.0);
}

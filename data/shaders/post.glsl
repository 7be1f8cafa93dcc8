#version 120
// The finish: a touch of lens colour fringing towards the corners, a gentle
// filmic grade that keeps the show's blue-black grounds and its neon, a
// vignette, and film grain from the noise picture that also dithers the
// result to 8 bits.

uniform vec2 resolution;
uniform sampler2D texture0; // the frame with its glow
uniform sampler2D texture1; // noise
uniform sampler2D texture2; // noise
uniform float time;
uniform int mode;
uniform int state;
uniform float value;
varying vec2 texCoord;

const vec3 kBlack = vec3(0.012, 0.016, 0.035);  // the darkest the show gets

void main()
{
    vec2 d = texCoord - 0.5;
    d.x *= resolution.x / resolution.y;
    float r2 = dot(d, d);

    // Fringing: red out, blue in, growing with the square of the radius.
    vec2 shift = (texCoord - 0.5) * r2 * 0.006;
    vec3 col;
    col.r = texture2D(texture0, texCoord + shift).r;
    col.g = texture2D(texture0, texCoord).g;
    col.b = texture2D(texture0, texCoord - shift).b;

    // Grade: soft shoulder so bright neon keeps its colour, a slight lift of
    // the shadows towards blue-black, highlights warmed a little.
    col = col / (1.0 + 0.22 * max(max(col.r, col.g), col.b));
    col *= 1.12;
    float luma = dot(col, vec3(0.2126, 0.7152, 0.0722));
    col = mix(col, col * vec3(1.03, 1.0, 0.95), smoothstep(0.4, 1.0, luma));
    col = kBlack + col * (1.0 - kBlack);

    // Each state turns the grade a hair warmer or cooler.
    float side = state >= 0 ? mod(float(state), 2.0) * 2.0 - 1.0 : 0.0;
    col *= vec3(1.0 + 0.012 * side, 1.0, 1.0 - 0.012 * side);

    // Vignette.
    col *= 1.0 - 0.42 * smoothstep(0.1, 1.0, r2 * 1.1);

    // Grain: one noise texel per pixel, a new offset 24 times a second; it
    // is strongest in the mid-tones, like film.
    float frame = floor(time / 0.6 * 24.0);
    vec2 jump = floor(vec2(fract(frame * 0.6180339), fract(frame * 0.7548777)) * 256.0);
    vec2 uvn = (floor(gl_FragCoord.xy) + jump + 0.5) / 256.0;
    float g = texture2D(texture1, uvn).r + texture2D(texture2, uvn.yx).g - 1.0;
    float amount = 0.035 * (0.35 + luma * (1.0 - luma) * 2.6);
    col += g * amount;

    gl_FragColor = vec4(clamp(col, 0.0, 1.0), 1.0);
}

#version 120
// Scene 1: the group's logo, lit through its normal map. A cyan light
// sweeps across the bevel and pools on the nebula behind; later a magenta
// light joins, the halo comes up with the chords and the
// highlights flash on the kick.
// The four pictures' reads are most of the cost on the software renderer,
// which also pays for every other step per pixel, even for values that are
// the same over the frame; so the pictures' coordinates come straight in
// picture rows, divisions are shared (one for the frame's scale, one for the
// bands, one for both lights' fall-off), sines are short parabolas and the
// highlight is a Phong power from the reflected light's height.

uniform sampler2D texture0;  // mvt.png: logo colour and coverage
uniform sampler2D texture1;  // mvt2.png: glow halo, same registration
uniform sampler2D texture2;  // mvtnormal.png: normal (rgb) and height (a)
uniform sampler2D texture3;  // introbg.png: nebula, mirrored repeat
uniform float time;
uniform int state;
uniform float statetime;
uniform vec4 fft;
uniform vec3 absfft;
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 GROUND0 = vec3(0.020, 0.027, 0.059);
const vec3 CYAN = vec3(0.125, 0.910, 1.000);
const vec3 MAGENTA = vec3(1.000, 0.169, 0.839);

// The bands' soft knee, b / (b + 3), for three bands from one division.
vec3 levels(vec3 band)
{
    vec3 k = band + 3.0;
    vec3 pair = vec3(k.y * k.z, k.x * k.z, k.x * k.y);
    return 1.0 - pair * (3.0 / (k.x * pair.x));
}

// Interleaved gradient noise on the pixel grid (texCoord times the
// resolution), against banding in the dark gradients.
float dither()
{
    return fract(52.9829189 * fract(dot(texCoord, resolution * vec2(0.06711056, 0.00583715)))) - 0.5;
}

// sin x (radians) as a parabola per half turn, within 0.06: enough for
// drifts, sways and phases. The software renderer evaluates even an angle
// that is the same for the whole frame once per pixel, so it is kept short.
float wave(float x)
{
    float t = x * 0.15915494;
    t -= floor(t + 0.5);                  // -0.5 .. 0.5 of a turn
    return 8.0 * t - 16.0 * t * abs(t);
}

void main()
{
    // The logo, 1024x512, drawn about its own size, drifting closer. One
    // division gives both the screen's aspect and the logo's scale.
    float width = 1.02 + 0.03 * wave(time * 0.35);
    float inv = 1.0 / (resolution.y * width);
    vec2 p = (texCoord - 0.5) * vec2(resolution.x * width * inv, 1.0);
    // Its three pictures share one coordinate, already turned to picture
    // rows; outside them the border reads clear.
    vec2 uv = p * (vec2(1.0, -2.0) * (resolution.y * inv)) + 0.5;

    float st = float(state);
    float stage = clamp(st - 1.0 + clamp(statetime * 2.5, 0.0, 1.0), 0.0, 3.0);
    vec3 band = levels(fft.xyw);
    float kick = band.x;
    float mid = band.y;
    float hats = band.z;

    // The lights: the first sweeps to and fro across the word, the second
    // circles the emblem; their speed follows the music's running sum.
    float phase = time * 0.55 + absfft.y * 0.002;
    vec2 l1 = vec2(0.62 * wave(phase), 0.16 * wave(phase * 1.7 + 1.5707963));
    vec2 l2 = vec2(-0.27 + 0.22 * wave(time * 1.3 + 1.5707963), 0.22 * wave(time * 1.3));
    float second = min(stage, 1.0);
    // The logo comes up out of the dark in the scene's first seconds (a
    // smoothstep from -0.2 to 1.0, its division folded).
    float reveal = clamp((statetime + max(st, 0.0) * 4.0) * 0.8333333 + 0.1666667, 0.0, 1.0);
    reveal *= reveal * (3.0 - 2.0 * reveal);
    vec3 c1 = mix(CYAN, vec3(0.8, 0.95, 1.0), 0.3) * (0.9 + 0.8 * kick);
    vec3 c2 = MAGENTA * (second * (0.6 + 0.6 * mid));

    // Ground: the nebula, dim, in pools of the same lights. The pools fall
    // off as the square of the logo's light fall-off; both lights' fall-offs
    // come from one division.
    vec3 bg = texture2D(texture3, p * vec2(0.55, -0.55) + vec2(0.5 + time * 0.006, 0.5)).rgb;
    vec2 g1 = l1 - p, g2 = l2 - p;
    float d1 = dot(g1, g1), d2 = dot(g2, g2);
    float a1 = 1.0 + 5.0 * d1, a2 = 1.0 + 5.0 * d2;
    float q = 1.0 / (a1 * a2);
    float fall1 = a2 * q, fall2 = a1 * q;
    vec3 ground = bg * (0.22 + (0.7 * fall1 * fall1) * c1 + (0.7 * fall2 * fall2) * c2);
    ground = max(ground, GROUND0 * 0.5);

    // The halo sits between ground and logo and breathes with the chords.
    vec4 halo = texture2D(texture1, uv);
    ground += halo.rgb * (0.25 + 0.5 * second + 0.9 * mid * (0.3 + 0.25 * stage));

    // The bevelled logo, lit through its normal map by the two point lights
    // (the first high, the second low over the bevel): diffuse, and a tight
    // Phong highlight from the reflected light's height, the eighth power.
    vec4 logo = texture2D(texture0, uv);
    vec4 nm = texture2D(texture2, uv);
    vec3 n = nm.rgb * 2.0 - 1.0;
    float z = nm.a * 0.03;
    float z1 = 0.16 - z, z2 = 0.12 - z;
    float i1 = inversesqrt(d1 + z1 * z1), i2 = inversesqrt(d2 + z2 * z2);
    float nl1 = dot(n, vec3(g1, z1)) * i1, nl2 = dot(n, vec3(g2, z2)) * i2;
    float r1 = max(2.0 * nl1 * n.z - z1 * i1, 0.0), r2 = max(2.0 * nl2 * n.z - z2 * i2, 0.0);
    r1 *= r1; r1 *= r1; r1 *= r1;
    r2 *= r2; r2 *= r2; r2 *= r2;
    float gloss = logo.a * (1.0 + 1.25 * hats);
    vec3 lit = logo.rgb * 0.16
        + (max(nl1, 0.0) * logo.rgb + r1 * gloss) * (fall1 * 1.2) * c1
        + (max(nl2, 0.0) * logo.rgb + r2 * gloss) * (fall2 * 1.2) * c2;

    vec3 col = ground * (1.0 - logo.a * reveal) + lit * reveal;

    gl_FragColor = vec4(col + dither() * (1.0 / 255.0), 1.0);
}

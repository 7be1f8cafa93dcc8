#version 120
// Scene 1: the group's logo, lit through its normal map. A cyan light
// sweeps across the bevel and pools on the nebula behind; later a magenta
// light joins, the halo comes up with the chords and the
// highlights flash on the kick.
// The four pictures' reads are most of the cost on the software renderer,
// which also pays for every other step per pixel, even for values that are
// the same over the frame, and for every channel of a read that is used.
// So the frame is taken as 1920x1080 (every pass draws at that size), the
// pictures' coordinates come straight in picture rows, sines are short
// parabolas, the highlight is a Phong power from the reflected light's
// height, and the reads use only the channels that carry something: the
// logo is premultiplied with blue equal to its coverage and green close to
// it, so red and coverage give its colour, and the normal map's height is
// left out (the lights stand at fixed heights over the bevel).

uniform sampler2D texture0;  // mvt.png: logo colour and coverage
uniform sampler2D texture1;  // mvt2.png: glow halo, same registration
uniform sampler2D texture2;  // mvtnormal.png: normal (rgb); its height (a) is not read
uniform sampler2D texture3;  // introbg.png: nebula, mirrored repeat
uniform float time;
uniform int state;
uniform float statetime;
uniform vec4 fft;
uniform vec3 absfft;
varying vec2 texCoord;

// The ground's floor, a quarter of the show's ground colour (added to the
// nebula's darkest parts it lands near half of it), less half a step of the
// dither that is added unsigned.
const vec3 GROUND = vec3(0.005, 0.00675, 0.01475) - 0.5 / 255.0;
const vec3 MAGENTA = vec3(1.000, 0.169, 0.839);
// The cyan light, a little white: mix(CYAN, vec3(0.8, 0.95, 1.0), 0.3).
const vec3 LIGHT1 = vec3(0.3275, 0.922, 1.0);
const vec3 LIGHT2 = MAGENTA;

// size * sin(turns of a full circle), as a parabola per half turn, within
// 6% of size: enough for drifts, sways and the lights' paths.
float swing(float turns, float size)
{
    float t = turns - floor(turns + 0.5);
    return t * (8.0 * size - 16.0 * size * abs(t));
}

void main()
{
    // The logo, 1024x512, drawn about its own size, drifting closer; its
    // three pictures share one coordinate in picture rows, and outside them
    // the border reads clear. The scale is 1 / (1.02 + 0.03 sin(0.35 t))
    // taken to first order.
    vec2 p = texCoord * vec2(1.7777778, 1.0) - vec2(0.8888889, 0.5);
    float s = 0.98 - swing(time * 0.0557042, 0.029);
    vec2 uv = p * vec2(s, -2.0 * s) + 0.5;

    // The stage rises by one over a beat at each state change; the second
    // light comes in with the first.
    float st = float(state);
    float v = st - 1.0 + min(statetime * 2.5, 1.0);
    float stage = max(v, 0.0);
    float second = min(stage, 1.0);
    // The bands' soft knee, b / (b + 3).
    vec3 band = fft.xyw / (fft.xyw + 3.0);
    float kick = band.x;
    float mid = band.y;
    float hats = band.z;

    // The lights: the first sweeps to and fro across the word, the second
    // circles the emblem; the first one's speed follows the music's running
    // sum. Phases are in turns.
    float phase = time * 0.0875352 + absfft.y * 0.00031831;
    vec2 l1 = vec2(swing(phase, 0.62), swing(phase * 1.7 + 0.25, 0.16));
    float u2 = time * 0.2069015;
    vec2 l2 = vec2(swing(u2 + 0.25, 0.22) - 0.27, swing(u2, 0.22));
    // The logo comes up out of the dark in the scene's first second (a
    // smoothstep from statetime -0.2 to 1.0, its division folded).
    float reveal = clamp(statetime * 0.8333333 + st * 3.3333333 + 0.1666667, 0.0, 1.0);
    reveal *= reveal * (3.0 - 2.0 * reveal);
    float k1 = 0.9 + 0.8 * kick;
    float k2 = second * (0.6 + 0.6 * mid);

    // Ground: the nebula, dim, in pools of the same lights; the pools fall
    // off as the square of the logo's light fall-off. A constant floor
    // keeps its darkest parts off black.
    vec3 bg = texture2D(texture3, texCoord * vec2(0.9777778, -0.55) + vec2(0.0111111 + time * 0.006, 0.775)).rgb;
    vec2 g1 = l1 - p, g2 = l2 - p;
    float d1 = dot(g1, g1), d2 = dot(g2, g2);
    float fall1 = 1.0 / (1.0 + 5.0 * d1), fall2 = 1.0 / (1.0 + 5.0 * d2);
    float w1 = fall1 * fall1 * k1, w2 = fall2 * fall2 * k2;
    vec3 ground = bg * (0.22 + w1 * (0.7 * LIGHT1) + w2 * (0.7 * LIGHT2)) + GROUND;

    // The halo sits between ground and logo and breathes with the chords.
    vec4 halo = texture2D(texture1, uv);
    ground += halo.rgb * (0.25 + 0.5 * second + mid * (0.27 + 0.225 * stage));

    // The bevelled logo, lit through its normal map by the two point lights
    // (the first high, the second low over the bevel): diffuse, and a tight
    // Phong highlight from the reflected light's height, the eighth power.
    vec4 logo = texture2D(texture0, uv);
    vec4 nm = texture2D(texture2, uv);
    vec3 n = nm.rgb * 2.0 - 1.0;
    const float z1 = 0.145, z2 = 0.105;
    float i1 = inversesqrt(d1 + z1 * z1), i2 = inversesqrt(d2 + z2 * z2);
    float nl1 = (dot(n.xy, g1) + n.z * z1) * i1, nl2 = (dot(n.xy, g2) + n.z * z2) * i2;
    float nz2 = 2.0 * n.z;
    float r1 = max(nl1 * nz2 - z1 * i1, 0.0), r2 = max(nl2 * nz2 - z2 * i2, 0.0);
    r1 *= r1; r1 *= r1; r1 *= r1;
    r2 *= r2; r2 *= r2; r2 *= r2;
    // Each light's diffuse and highlight as scalar weights (the reveal
    // folded in) times its constant colour.
    float a1 = fall1 * k1 * reveal, a2 = fall2 * k2 * reveal;
    float gloss = logo.a * (1.0 + 1.25 * hats);
    vec3 albedo = vec3(logo.r, logo.a * 0.88 + logo.r * 0.12, logo.a);
    float e1 = max(nl1, 0.0) * a1, e2 = max(nl2, 0.0) * a2;
    float s1 = r1 * a1 * gloss, s2 = r2 * a2 * gloss;
    vec3 col = ground * (1.0 - logo.a * reveal) + albedo * (0.16 * reveal)
        + (albedo * e1 + s1) * (1.2 * LIGHT1) + (albedo * e2 + s2) * (1.2 * LIGHT2);
    // Interleaved gradient noise on the pixel grid, against banding in the
    // dark gradients.
    gl_FragColor = vec4(col + fract(52.9829189 * fract(dot(texCoord, vec2(128.8522752, 6.3041220)))) * (1.0 / 255.0), 1.0);
}

#version 120
// Scene 1: the group's logo, lit through its normal map. The emblem comes
// out of the dark, a burning edge writes the word out of it, and the camera
// pushes in over the scene. A cyan light
// sweeps across the bevel and pools on the nebula behind; later a magenta
// light joins, the halo comes up with the chords and the highlights flash
// on the kick.

uniform sampler2D texture0;  // mvt.png: the logo, premultiplied; blue is its coverage, green close to it
uniform sampler2D texture1;  // mvt2.png: its glow halo, same registration
uniform sampler2D texture2;  // mvtnormal.png: the bevel's normal (rgb); its height (a) is not read
uniform sampler2D texture3;  // introbg.png: nebula, mirrored repeat
uniform float time;          // the drift, the sway and the lights' paths
uniform int state;           // 0 the cyan light alone, then the magenta one and the halo rise
uniform float statetime;     // the logo's reveal, the word written out, the push-in, each state's ease
uniform vec4 fft;            // kick: the cyan light; chords: the magenta light and halo; hats: gloss
uniform vec3 absfft;         // the cyan light's pace (middle band)

// The cyan light, a little white: mix(kCyan, vec3(0.8, 0.95, 1.0), 0.3).
const vec3 kLight1 = vec3(0.3275, 0.922, 1.0);
const vec3 kLight2 = kMagenta;

// size * sin(turns of a full circle), as a parabola per half turn, within
// 6% of size: enough for drifts, sways and the lights' paths.
float swing(float turns, float size)
{
    float t = turns - floor(turns + 0.5);
    return t * (8.0 * size - 16.0 * size * abs(t));
}

void main()
{
    // The scene's bars: its states start on bars 0, 4 and 7 (timing.dat).
    float st = float(state);
    float bars = (state <= 0 ? 0.0 : state == 1 ? 4.0 : 7.0) + statetime * (1.0 / 3.2);

    // The logo, 1024x512, drawn about its own size: the camera pushes in on
    // it over the scene's eight bars (from 0.86 of its size to 1.12),
    // swaying a little; its three pictures share one coordinate in picture
    // rows, and outside them the border reads clear.
    vec2 p = texCoord * vec2(1.7777778, 1.0) - vec2(0.8888889, 0.5);
    float fly = clamp(bars * 0.125, 0.0, 1.0);
    float s = 1.16 - 0.27 * fly * (2.0 - fly) - swing(time * 0.0557042, 0.015);
    vec2 uv = p * vec2(s, -2.0 * s) + 0.5;

    // The emblem comes first; the light then writes the word out of it
    // over the first two bars (the word starts at 0.40 of the picture's
    // width), its edge burning bright as it goes.
    float edge = 0.38 + 0.64 * clamp(bars * 0.5, 0.0, 1.0);
    float word = uv.x < 0.40 ? 1.0 : clamp((edge - uv.x) * 40.0, 0.0, 1.0);
    float burn = uv.x < 0.40 ? 0.0 : max(1.0 - abs(uv.x - edge) * 30.0, 0.0) * (1.0 - fly);

    // The stage rises by one over a beat at each state change; the second
    // light comes in with the first.
    float v = st - 1.0 + min(statetime * 2.5, 1.0);
    float stage = max(v, 0.0);
    float second = min(stage, 1.0);
    // The clock's ticks on every beat, from the beat clock; from bar 4 a
    // kick on each bar's first beat; the low band for the bass under them.
    vec4 band = level(fft);
    float beats = bars * 4.0;
    float kick = 0.4 * hit(fract(beats)) + step(4.0, bars) * 0.6 * hit(mod(beats, 4.0)) + 0.4 * band.x;
    float mid = band.y;
    // The shaker: eighths for four bars, then sixteenths.
    float sub = bars < 4.0 ? 2.0 : 4.0;
    float shake = hit(fract(beats * sub) / sub);
    float hats = band.w;

    // The lights: the first sweeps to and fro across the word, the second
    // circles the emblem; the first one's speed follows the music's running
    // sum. Phases are in turns.
    float phase = time * 0.0875352 + absfft.y * (0.00031831 * kBandGain.y);
    vec2 l1 = vec2(swing(phase, 0.62), swing(phase * 1.7 + 0.25, 0.16));
    float u2 = time * 0.2069015;
    vec2 l2 = vec2(swing(u2 + 0.25, 0.22) - 0.27, swing(u2, 0.22));
    // The logo comes up out of the dark in the scene's first second (a
    // smoothstep from statetime -0.2 to 1.0, its division folded).
    float reveal = clamp(statetime * 0.8333333 + st * 3.3333333 + 0.1666667, 0.0, 1.0);
    reveal *= reveal * (3.0 - 2.0 * reveal);
    float k1 = 0.75 + 1.3 * kick;
    float k2 = second * (0.6 + 0.6 * mid);

    // Ground: the nebula, dim, in pools of the same lights; the pools fall
    // off as the square of the logo's light fall-off. A floor of a quarter
    // of the ground keeps its darkest parts off black.
    vec3 bg = texture2D(texture3, texCoord * vec2(0.9777778, -0.55) + vec2(0.0111111 + time * 0.006, 0.775)).rgb;
    vec2 g1 = l1 - p, g2 = l2 - p;
    float d1 = dot(g1, g1), d2 = dot(g2, g2);
    float fall1 = 1.0 / (1.0 + 5.0 * d1), fall2 = 1.0 / (1.0 + 5.0 * d2);
    float w1 = fall1 * fall1 * k1, w2 = fall2 * fall2 * k2;
    vec3 ground = bg * (0.2 + 0.25 * kick + 0.1 * shake + w1 * (0.7 * kLight1) + w2 * (0.7 * kLight2)) + kGround * 0.25;

    // The halo sits between ground and logo and breathes with the chords.
    vec4 halo = texture2D(texture1, uv) * word;
    ground += halo.rgb * (0.25 + 0.5 * second + mid * (0.27 + 0.225 * stage));

    // The bevelled logo, lit through its normal map by the two point lights
    // (the first high, the second low over the bevel): diffuse, and a tight
    // Phong highlight from the reflected light's height, the eighth power.
    vec4 drawn = texture2D(texture0, uv);
    vec4 logo = drawn * word;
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
        + (albedo * e1 + s1) * (1.2 * kLight1) + (albedo * e2 + s2) * (1.2 * kLight2);
    col += drawn.a * burn * burn * reveal * kLight1;
    gl_FragColor = vec4(col + dither(), 1.0);
}

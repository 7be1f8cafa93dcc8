#version 120
// Scene 5: neon hands playing. A pair of wireframe hands (the picture and
// its mirror image) over moving neon; they strike in turn, call and answer,
// one beat each, and each strike lights a flare above the fingers. In the
// last state both hands strike on every beat.
// The five pictures' reads are most of the cost on the software renderer,
// which also pays for every other step per pixel, even for values that are
// the same over the frame: coordinates come straight in picture rows, the
// pictures' clear edges stand in for tests of where each layer is, the
// strike decays by squarings instead of exp, sines are short parabolas.

uniform sampler2D texture0;  // neon1.png: cyan waves, mirrored repeat
uniform sampler2D texture1;  // neon2.png: magenta lattice, mirrored repeat
uniform sampler2D texture2;  // wirehand3a.png: fingers raised (cyan)
uniform sampler2D texture3;  // wirehand3b.png: fingers down (magenta)
uniform sampler2D texture4;  // flare2.png: lens flare, clamps to its edge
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
// Beats per unit of state time.
const float BEATS = 1.25;
// The hand picture is 768x1024, drawn 0.95 of the screen high.
const float HAND_HEIGHT = 0.95;
const float HAND_WIDTH = 0.95 * 0.75;
const float HAND_X = 0.40;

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
    float aspect = resolution.x / resolution.y;
    vec2 p = (texCoord - 0.5) * vec2(aspect, 1.0);
    float st = float(state);
    float stage = clamp(st - 1.0 + clamp(statetime * 2.5, 0.0, 1.0), 0.0, 3.0);
    vec3 band = levels(fft.xyw);
    float kick = band.x;
    float mid = band.y;
    float hats = band.z;

    // Which hand: the right one is the picture, the left its mirror.
    float right = step(0.0, p.x);
    float beat = statetime * BEATS;
    float f = fract(beat);
    float odd = floor(fract(beat * 0.5) * 2.0);
    // Call and answer: the right hand on even beats, the left on odd ones;
    // before the first state change only the kick makes them twitch, and in
    // the last state both strike together. A strike decays as
    // (1 - 5f/8)^8, close to exp(-5f) at a fraction of its cost.
    float turn = abs(right - odd);
    float together = clamp(stage - 2.0, 0.0, 1.0);
    together *= together * (3.0 - 2.0 * together);
    float playing = min(stage, 1.0);
    float decay = 1.0 - 0.625 * f;
    decay *= decay;
    decay *= decay;
    decay *= decay;
    float hit = decay * max(turn, together) * playing + kick * 0.35 * (1.0 - playing);
    hit = clamp(hit, 0.0, 1.0);

    // Ground: the two neon pictures drifting against each other, dimmed so
    // the hands stay readable; the lattice comes up with the chords. Their
    // coordinates are picture rows already (y turned).
    vec2 n1 = p * vec2(0.9, -0.9) + vec2(0.5 + time * 0.03, 0.5 - wave(time * 0.2) * 0.1);
    vec2 n2 = p * vec2(0.8, -0.8) + vec2(0.5 - time * 0.02, 0.5 + absfft.y * 0.0008);
    vec3 neon = texture2D(texture0, n1).rgb * (0.20 + 0.12 * kick);
    neon += texture2D(texture1, n2).rgb * ((0.06 + 0.2 * mid) * (0.5 + 0.25 * stage));
    vec3 col = max(neon * (1.0 - 0.45 * length(p)), GROUND0);

    // The hand, pushed down a little on its strike. Outside its column the
    // border reads clear.
    float sway = 0.012 * wave(time * 1.7 + right * 2.0);
    vec2 h = vec2(abs(p.x) - HAND_X - sway, p.y);
    vec2 uv = h * vec2(1.0 / HAND_WIDTH, -1.0 / HAND_HEIGHT) + vec2(0.5, (HAND_HEIGHT - 0.5 + 0.01 - 0.012 * hit) * (1.0 / HAND_HEIGHT));
    vec4 up = texture2D(texture2, uv);
    vec4 down = texture2D(texture3, uv);
    float press = clamp(hit * 1.6666667 - 0.1666667, 0.0, 1.0);
    vec4 hand = mix(up, down, press * press * (3.0 - 2.0 * press));
    float glow = 0.9 + 0.5 * hit + 0.2 * hats;
    col = col * (1.0 - hand.a * 0.85) + hand.rgb * glow;

    // The flare above the fingertips (about (384, 250) in the picture); its
    // picture is black to the edge, so away from it the clamped reads add
    // nothing.
    vec2 tip = vec2(HAND_X, -0.5 + 0.01 + (1.0 - 250.0 / 1024.0) * HAND_HEIGHT);
    float fscale = 1.0 / (0.55 * (0.5 + hit) * (1.0 + 0.3 * kick));
    vec2 fuv = (vec2(h.x + HAND_X, p.y) - tip) * (fscale * vec2(0.625, -1.0)) + 0.5;
    vec4 flare = texture2D(texture4, fuv);
    vec3 tint = mix(vec3(1.0), CYAN, 0.3) + right * (0.3 * (MAGENTA - CYAN));
    col += flare.rgb * (hit * (0.7 + 0.6 * hats)) * tint;

    gl_FragColor = vec4(col + dither() * (1.0 / 255.0), 1.0);
}

#version 120
// Scene 5: neon hands playing. A pair of wireframe hands (the picture and
// its mirror image) over a keyboard and moving neon; they strike in turn,
// call and answer, one beat each: the fingers curl down onto the keys, the
// keys under them light up and a flare lights above the fingers. In the
// last state both hands strike on every beat.
//
// The neon and hand pictures are read for two channels each, the others
// following from them closely enough in these pictures: the waves' red from
// their green, the lattice's blue from its red, each hand's red and green
// from its blue.

uniform sampler2D texture0;  // neon1.png: cyan waves, mirrored repeat
uniform sampler2D texture1;  // neon2.png: magenta lattice, mirrored repeat
uniform sampler2D texture2;  // wirehand3a.png: fingers raised (cyan), premultiplied
uniform sampler2D texture3;  // wirehand3b.png: fingers curled down (cyan), same place, premultiplied
uniform sampler2D texture4;  // flare2.png: lens flare, black to its edge, clamps
uniform float time;          // the neon's drift and the hands' sway
uniform int state;           // 0 the hands twitch on the kick, 1 and 2 call and answer, 3 together
uniform float statetime;     // the beats the hands strike on, the fingers' curl
uniform vec4 fft;            // kick: the neon and the flares; chords: the lattice; hats: the hands' glow
uniform vec3 absfft;         // the lattice's drift (middle band)

// The hand picture is 768x1024, drawn 0.95 of the screen high.
const float kHandHeight = 0.95;
const float kHandWidth = 0.95 * 0.75;
const float kHandX = 0.40;

// size * sin(turns of a full circle), as a parabola per half turn, within
// 6% of size: enough for drifts, sways and phases.
float swing(float turns, float size)
{
    float t = turns - floor(turns + 0.5);
    return t * (8.0 * size - 16.0 * size * abs(t));
}

void main()
{
    vec2 p = texCoord * vec2(1.7777778, 1.0) - vec2(0.8888889, 0.5);
    // The stage rises by one over a beat at each state change.
    float st = float(state);
    float v = st - 1.0 + min(statetime * 2.5, 1.0);
    float stage = max(v, 0.0);
    vec4 band = level(fft);
    float kick = band.x;

    // Which hand: the right one is the picture, the left its mirror.
    // Call and answer: the right hand on even beats (1.25 to a unit of state
    // time), the left on odd ones; before the first state change only the
    // kick makes them twitch, and in the last state both strike together. A
    // strike decays as (1 - 5f/8)^8, close to exp(-5f) at a fraction of its
    // cost.
    float right = step(0.0, p.x);
    float beat = statetime * 1.25;
    float odd = floor(fract(beat * 0.5) * 2.0);
    float together = clamp(v - 2.0, 0.0, 1.0);
    float playing = min(stage, 1.0);
    float decay = 1.0 - 0.625 * fract(beat);
    decay *= decay;
    decay *= decay;
    decay *= decay * playing;
    float mine = abs(right - odd);
    float twitch = kick * (0.35 - 0.35 * playing);
    float hit = clamp(decay * max(mine, together) + twitch, 0.0, 1.0);

    // Ground: the two neon pictures drifting against each other (the lattice
    // along with the music's running sum), dimmed so the hands stay
    // readable; the lattice comes up with the chords.
    vec2 n1 = texCoord * vec2(1.6, -0.9) + vec2(-0.3, 0.95) + time * vec2(0.03, -0.006);
    vec2 n2 = texCoord * vec2(1.4222222, -0.8) + vec2(-0.2111111 - time * 0.02, 0.9 + absfft.y * (0.0008 * kBandGain.y));
    vec2 waves = texture2D(texture0, n1).gb;
    vec2 lattice = texture2D(texture1, n2).rg;
    vec3 neon = vec3(0.04 + 0.5 * waves.x * waves.x, waves) * (0.20 + 0.12 * kick)
        + vec3(lattice, 0.92 * lattice.x + 0.08) * ((0.06 + 0.2 * band.y) * (0.5 + 0.25 * stage));
    vec3 col = neon * (0.9 - 0.35 * dot(p, p)) + kGround * 0.5;

    // The keys the hands play: a keyboard lying from under the knuckles
    // (y = -0.06) to beyond where the curled fingers land (0.24), in
    // perspective (its columns meet on a line above the frame, y = 0.55),
    // with a black key at five of every seven edges on its far part. The
    // keys under a striking hand's fingers light magenta.
    float depth = 0.55 - p.y;
    float kx = p.x * 7.5 / depth;                // white keys, one per unit
    float kv = (p.y + 0.06) * (1.0 / 0.30);      // 0 at the near edge, 1 at the far one
    float onKeys = clamp(min(kv, 1.0 - kv) * 324.0 + 0.5, 0.0, 1.0);
    float edge = kx + 0.5;
    float gap = abs(fract(edge) - 0.5) * depth * (1080.0 / 7.5);  // pixels to the nearest edge
    float nb = floor(edge);
    float m = nb - 7.0 * floor(nb * (1.0 / 7.0));
    float black = min(min(m, abs(m - 3.0)), 1.0) * step(abs(kx - nb), 0.3) * step(0.42, kv);  // not at 0 and 3
    float keyX = (floor(kx) + 0.5) * depth * (1.0 / 7.5);  // the key's middle on this row
    float under = clamp((0.13 - abs(abs(keyX) - kHandX)) * 40.0, 0.0, 1.0) * (1.0 - black);
    float seam = clamp(1.3 - gap, 0.0, 1.0) * (1.0 - black);
    float front = clamp(1.5 - abs(kv) * 324.0, 0.0, 1.0);
    col = col * (1.0 - onKeys * (0.8 + 0.12 * black))
        + (kCyan * (0.22 * seam + 0.7 * front + 0.07 - 0.07 * black) + kMagenta * (0.6 * hit * under)) * onKeys;

    // The hand, pushed down a little on its strike. Outside its column the
    // border reads clear. Both pictures are premultiplied, the same cyan,
    // read for blue and coverage (red and green follow blue).
    float ax = abs(p.x) - swing(time * 0.2705634 + right * 0.3183099, 0.012);
    vec2 uv = vec2(ax, p.y) * vec2(1.0 / kHandWidth, -1.0 / kHandHeight)
        + vec2(0.5 - kHandX / kHandWidth, (kHandHeight - 0.49) / kHandHeight - (0.012 / kHandHeight) * hit);
    vec2 up = texture2D(texture2, uv).ba;
    vec2 down = texture2D(texture3, uv).ba;
    // The fingers curl down on the beat and stay down for a sixth of it,
    // then lift over the next quarter: the poses switch fast, so the two
    // pictures are seldom seen over each other.
    float press = clamp(1.6 - 4.0 * fract(beat), 0.0, 1.0) * max(mine, together) * playing;
    vec2 hand = up + (down - up) * press;
    float glow = (0.9 + 0.5 * hit + 0.2 * band.w) * hand.x;
    col = col * (1.0 - 0.85 * hand.y) + vec3(glow * (0.12 + 0.28 * hand.x), 0.92 * glow, glow);

    // The flare above the fingertips (about (384, 250) in the picture); its
    // picture is black to the edge, so away from it the clamped reads add
    // nothing, and its streak fades out before it reaches the middle of the
    // frame, where this half meets the mirrored one. It takes the tint of
    // its hand.
    vec2 tip = vec2(kHandX, -0.49 + (1.0 - 250.0 / 1024.0) * kHandHeight);
    float fscale = 1.0 / ((0.275 + 0.55 * hit) * (1.0 + 0.3 * kick));
    vec2 fuv = (vec2(ax, p.y) - tip) * (fscale * vec2(0.625, -1.0)) + 0.5;
    vec3 flare = texture2D(texture4, fuv).rgb;
    vec3 tint = (0.7 * vec3(1.0) + 0.3 * kCyan) + right * (0.3 * (kMagenta - kCyan));
    col += flare * (hit * (0.7 + 0.6 * band.w)) * tint;

    gl_FragColor = vec4(col + dither(), 1.0);
}

#version 120
// Greetings on an LED display: a large matrix runs the greetings, a fine
// ticker below greets more groups. Both are spelled here, one LED per
// font texel, from the two dot-matrix atlases. The lit dots follow the beat,
// idle dots sparkle on the hats, and each state changes how the big matrix
// moves and is coloured: straight, riding a wave, jumping on the kick.
// The wall around them is LEDs as well, its columns rising with the music.

uniform float time;          // the scrolling of both displays and the sparkle
uniform int state;           // the big matrix: 0 straight in amber, 1 on a wave, 2 jumping in cyan and magenta
uniform float statetime;     // the beat (the kick's jump) and the flash of each new state
uniform vec4 fft;            // kick: the lit dots and the jump; chords: the dots and the heat; hats: idle sparkle
uniform sampler2D texture0;  // fine LED font, 8 x 16 cells, one texel per LED
uniform sampler2D texture1;  // large LED font, 16 x 32 cells, one texel per LED
uniform sampler2D texture2;  // hot glow band over the big display
uniform sampler2D texture3;  // display glass (grey), premultiplied

const vec3 kWarmWhite = vec3(1.000, 0.950, 0.850);

// The displays span the frame's width. The big matrix: LEDs of 15 pixels,
// 28 rows centred 620 pixels up (410..830); it shows the font's rows 3..30.
// The ticker: LEDs of 9 pixels, 15 rows centred 250 pixels up
// (182.5..317.5), showing rows 1..15. A pixel belongs to the nearer one.
const float kSplit = 363.75 / 1080.0;

// Both lines of text in one table, as atlas cells (character code less 32,
// the atlas starting at the space): the big greetings first, then the
// ticker's own. One table means one lookup per pixel, for the display the
// pixel belongs to.
const float kText[361] = float[361](
    39.0, 50.0, 37.0, 37.0, 52.0, 41.0, 46.0, 39.0, 51.0, 0.0, 38.0, 44.0, 57.0, 0.0, 47.0, 53.0, 52.0, 0.0, 52.0, 47.0,
    0.0, 0.0, 0.0, 10.0, 0.0, 46.0, 47.0, 50.0, 36.0, 44.0, 57.0, 51.0, 0.0, 10.0, 0.0, 0.0, 0.0, 43.0, 54.0, 33.0,
    46.0, 52.0, 33.0, 0.0, 10.0, 0.0, 0.0, 0.0, 51.0, 53.0, 34.0, 38.0, 37.0, 50.0, 50.0, 47.0, 0.0, 10.0, 0.0, 0.0,
    0.0, 44.0, 53.0, 45.0, 37.0, 46.0, 0.0, 33.0, 50.0, 35.0, 0.0, 10.0, 0.0, 0.0, 0.0, 47.0, 43.0, 52.0, 33.0, 54.0,
    41.0, 33.0, 0.0, 10.0, 0.0, 0.0, 0.0, 48.0, 47.0, 44.0, 57.0, 43.0, 47.0, 50.0, 36.0, 0.0, 10.0, 0.0, 0.0, 0.0,
    50.0, 33.0, 51.0, 52.0, 37.0, 50.0, 38.0, 37.0, 44.0, 52.0, 0.0, 10.0, 0.0, 0.0, 0.0, 40.0, 33.0, 44.0, 54.0, 52.0,
    47.0, 46.0, 37.0, 0.0, 10.0, 0.0, 0.0, 0.0, 39.0, 44.0, 41.0, 45.0, 45.0, 37.0, 50.0, 51.0, 52.0, 33.0, 36.0, 0.0,
    10.0, 0.0, 0.0, 0.0, 33.0, 46.0, 36.0, 0.0, 37.0, 54.0, 37.0, 50.0, 57.0, 47.0, 46.0, 37.0, 0.0, 33.0, 52.0, 0.0,
    52.0, 40.0, 37.0, 0.0, 48.0, 33.0, 50.0, 52.0, 57.0, 1.0, 0.0, 0.0, 0.0, 10.0, 0.0, 45.0, 47.0, 50.0, 54.0, 37.0,
    44.0, 52.0, 0.0, 18.0, 16.0, 18.0, 20.0, 0.0, 26.0, 26.0, 0.0, 72.0, 69.0, 76.0, 76.0, 79.0, 0.0, 84.0, 79.0, 0.0,
    66.0, 82.0, 65.0, 78.0, 78.0, 86.0, 73.0, 75.0, 0.0, 26.0, 26.0, 0.0, 75.0, 79.0, 66.0, 65.0, 76.0, 84.0, 83.0, 65.0,
    78.0, 71.0, 0.0, 26.0, 26.0, 0.0, 78.0, 65.0, 84.0, 84.0, 83.0, 79.0, 76.0, 0.0, 26.0, 26.0, 0.0, 83.0, 79.0, 76.0,
    86.0, 73.0, 78.0, 68.0, 0.0, 84.0, 65.0, 80.0, 69.0, 83.0, 0.0, 26.0, 26.0, 0.0, 85.0, 76.0, 86.0, 69.0, 84.0, 79.0,
    78.0, 69.0, 0.0, 26.0, 26.0, 0.0, 86.0, 69.0, 75.0, 84.0, 79.0, 82.0, 72.0, 85.0, 83.0, 0.0, 26.0, 26.0, 0.0, 84.0,
    73.0, 68.0, 69.0, 87.0, 73.0, 82.0, 69.0, 0.0, 26.0, 26.0, 0.0, 77.0, 73.0, 82.0, 82.0, 79.0, 82.0, 86.0, 65.0, 78.0,
    69.0, 0.0, 26.0, 26.0, 0.0, 71.0, 76.0, 79.0, 79.0, 77.0, 70.0, 74.0, 69.0, 76.0, 76.0, 0.0, 26.0, 26.0, 0.0, 80.0,
    73.0, 75.0, 83.0, 69.0, 76.0, 72.0, 65.0, 86.0, 0.0, 26.0, 26.0, 0.0, 83.0, 69.0, 69.0, 0.0, 89.0, 79.0, 85.0, 0.0,
    65.0, 84.0, 0.0, 84.0, 72.0, 69.0, 0.0, 78.0, 69.0, 88.0, 84.0, 0.0, 80.0, 65.0, 82.0, 84.0, 89.0, 0.0, 26.0, 26.0,
    0.0);
const float kBigLength = 175.0;
const float kTickerLength = 186.0;

void main()
{
    float t = time * 2.0;
    float st = max(statetime, 0.0);
    vec4 band = level(fft);
    // The kick on every beat and the snare and clap on two and four (the
    // states start on bars), from the beat clock.
    float kick = hit(fract(st * 1.25)) * (0.6 + 0.4 * band.x);
    float snare = hit(mod(st * 1.25 - 1.0, 2.0));
    float stab = stabs(st * 1.25);
    float wave = state == 1 ? 1.0 : 0.0;  // the line rides a wave
    float jump = state == 2 ? 1.0 : 0.0;  // the line jumps on the kick
    float s = max(1.0 - st, 0.0);  // the state change hits the whole panel
    s *= s;
    float flash = state >= 1 ? 0.22 * s * s : 0.0;

    // The LED under the pixel, in LED pitches from the display's bottom
    // left; both displays scroll in whole LEDs, as a real one does, and
    // count their columns from the LED's centre. They step a whole number
    // of LEDs per frame at 60 and at 30 frames a second (the big one 120
    // LEDs a second, the ticker 60), so the scroll never judders.
    bool big = texCoord.y > kSplit;
    vec2 q = texCoord * (big ? vec2(128.0, 72.0) : vec2(1920.0 / 9.0, 120.0)) - vec2(0.0, big ? 410.0 / 15.0 : 182.5 / 9.0);
    vec2 li = floor(q);
    float lcol = li.x + (big ? floor(t * 60.0) + 0.5 : floor(t * 30.0) + 0.5);
    // The character (16 x 32 LEDs on the big one, 8 x 16 on the ticker) and
    // the column's centre within it, as a fraction of the cell.
    float u = lcol * (big ? 1.0 / 16.0 : 1.0 / 8.0);
    float lch = floor(u);
    float len = big ? kBigLength : kTickerLength;
    float code = kText[int(lch - len * floor((lch + 0.5) * (big ? 1.0 / kBigLength : 1.0 / kTickerLength)) + (big ? 0.0 : kBigLength))];
    // The font row's centre from the cell's top; on the wave the row moves
    // by 3 - floor(14 |fract - 0.5|) LEDs, on the kick up to 2 LEDs.
    float shift = wave * (3.0 - floor(14.0 * abs(fract(lcol * 0.014 - (t * 0.45 + 0.007)) - 0.5)))
        + jump * floor(2.0 * kick + 0.5);
    float row = (big ? 30.5 + shift : 15.5) - li.y;
    // The atlases hold 16 x 6 cells from their top row down, which is
    // already the texture's t, so no flip here; texel centres only, since
    // each texel is one LED.
    float cc = code * (1.0 / 16.0);
    float cellRow = floor(cc);
    vec2 uv = vec2((u - lch) * (1.0 / 16.0) + (cc - cellRow), row * (big ? 1.0 / 192.0 : 1.0 / 96.0) + cellRow * (1.0 / 6.0));
    float lit = big ? texture2D(texture1, uv).r : texture2D(texture0, uv).r;

    // Heat over the big display, glass over both (flipped: pictures run
    // from their top row).
    vec3 heat = texture2D(texture2, vec2(texCoord.x, texCoord.y * (-1080.0 / 420.0) + (830.0 / 420.0))).rgb;
    vec4 glass = texture2D(texture3, vec2(texCoord.x, big ? texCoord.y * (-1080.0 / 420.0) + (830.0 / 420.0)
                                                          : texCoord.y * (-1080.0 / 135.0) + (317.5 / 135.0)));

    // The housing's light: 1 + the distance off each display, in 40 and
    // 30 pixels, which is 1 on the display itself.
    float farBig = max(abs(texCoord.y * 27.0 - 15.5) - 4.25, 1.0);
    float farTick = max(abs(texCoord.y * 36.0 - 250.0 / 30.0) - 1.25, 1.0);
    float inside = step(min(farBig, farTick), 1.0);

    // The colour runs from a start (amber, or cyan on the ticker and when
    // the big line flips colour per character) towards magenta by w.
    float w = big ? li.y * (wave * (1.0 / 28.0)) + fract(lch * 0.5) * (jump * 2.0)
                  : abs(fract(lcol * 0.003 - (t * 0.11 - 0.0015)) * 2.0 - 1.0);
    float amberStart = big ? 1.0 - jump : 0.0;
    float gain = big ? 0.55 + 0.7 * kick + 0.4 * stab : 0.75 + 0.3 * band.y + 0.4 * snare;

    // The LED: a round dot with an antialiased rim (a ramp 2.4 pixels wide
    // in the squared distance, which grows by about one pitch per pixel at
    // the rim), a hot core and a little halo inside its own cell; idle dots
    // sparkle on the hats.
    vec2 f = q - li - 0.5;
    float lf2 = dot(f, f);  // in LED pitches, squared
    float dotm = clamp(big ? 1.65625 - 8.4459 * lf2 : 1.19375 - 5.0676 * lf2, 0.0, 1.0);
    float core = max(0.7416 - 16.48 * lf2, 0.0);  // white-hot, 0.21 pitch across
    float halo = max(1.0 - 2.1436 * lf2, 0.0);
    float hs = fract(dot(li, vec2(0.7548776, 0.5698403)) + floor(t * 8.0) * 0.3613);
    float idle = big ? step(0.992, fract(hs * (hs + 33.33) * 43.17)) * band.w : 0.0;

    // The wall around the displays is LEDs too, of the nearer display's
    // pitch: columns of light grow out from both displays' edges with the
    // music, a spectrum mirrored about the middle (the low band in the
    // middle, the hats at the sides), each column dealt a new height on
    // every beat and jumping with the kick; cyan at the display, magenta
    // at the tip, dimmer than the text.
    float housing = 1.0 - inside;
    float rows = big ? (li.y >= 28.0 ? li.y - 27.0 : -li.y) : (li.y >= 15.0 ? li.y - 14.0 : -li.y);
    float side = abs(texCoord.x - 0.5) * 3.0;
    float bv = side < 1.0 ? mix(band.x, band.y, side) : side < 2.0 ? mix(band.y, band.z, side - 1.0) : mix(band.z, band.w, side - 2.0);
    float reach = (0.1 + bv) * (big ? 20.0 : 18.0) * (0.35 + 0.65 * hash(vec2(li.x, floor(st * 1.25) + (big ? 0.0 : 97.0)))) * (0.75 + 0.25 * kick) + 0.5;
    float bar = housing * step(rows, reach) * dotm * (0.2 + 0.8 * kick + 0.4 * snare + 0.3 * stab);
    float tip = min(rows / reach, 1.0);

    // The picture as weights of a few colours. On a display: a lit LED is
    // its tint over dot and halo plus a white-hot core; an unlit one a dark
    // dot faintly tinted; heat on top on the big one; the glass over all.
    // Off them: the housing, dark metal lit by the displays.
    float onDisplay = inside - inside * glass.a;
    float tinted = onDisplay * gain * mix(dotm * (0.045 + 0.6 * idle), dotm + 0.1545 * halo * halo, lit);
    float toStart = tinted - tinted * w;
    float toAmber = housing * (0.096 + 0.096 * kick) / farBig + flash + amberStart * toStart;
    float toCyan = toStart - amberStart * toStart + bar - bar * tip;
    float toMagenta = tinted * w + housing * 0.06 / farTick + bar * tip;
    float toWhite = onDisplay * lit * core * core;
    float toGround = onDisplay * dotm * (2.5 - 2.5 * lit) + housing * (0.8 + 0.4 * texCoord.y + 1.5 * dotm);
    vec3 col = kAmber * toAmber + kCyan * toCyan + kMagenta * toMagenta + kWarmWhite * toWhite + kGround * toGround
        + heat * (big ? onDisplay * (0.2 + 0.35 * band.z + 0.8 * kick + 0.4 * stab) : 0.0) + glass.r * inside;

    // The peak: the whole wall pumps with the kick.
    gl_FragColor = vec4(col * (0.9 + 0.2 * kick) + dither(), 1.0);
}

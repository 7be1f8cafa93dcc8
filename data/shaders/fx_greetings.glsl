#version 120
// Greetings on an LED display: a large matrix runs the greetings, a fine
// ticker below runs the credits line. Both are spelled here, one LED per
// font texel, from the two dot-matrix atlases. The lit dots follow the beat,
// idle dots sparkle on the hats, and each state changes how the big matrix
// moves and is coloured: straight, riding a wave, jumping on the kick.
//
// Every read runs for every pixel on the software renderer (untaken
// branches are not skipped), so each picture is read once per pixel. The
// rest is kept short too: one text lookup per pixel, both fonts read at
// the one place it gives, and the colour summed from a few fixed colours
// with scalar weights, since the renderer works channel by channel.

uniform float time;
uniform int state;
uniform float statetime;
uniform vec3 spectrum;
uniform vec3 absfft;
uniform vec4 fft;
uniform vec2 resolution;
uniform sampler2D texture0; // fine LED font, 8 x 16 cells
uniform sampler2D texture1; // large LED font, 16 x 32 cells
uniform sampler2D texture2; // hot glow band
uniform sampler2D texture3; // display glass
varying vec2 texCoord;

const vec3 kGround = vec3(0.020, 0.027, 0.060);
const vec3 kCyan = vec3(0.125, 0.910, 1.000);
const vec3 kMagenta = vec3(1.000, 0.169, 0.839);
const vec3 kAmber = vec3(1.000, 0.690, 0.251);

// The big matrix: LED pitch and the font rows it shows (from the cell's top).
const float kBigPitch = 15.0;
const float kBigRow0 = 3.0;
const float kBigRows = 28.0;
const vec2 kBigCentre = vec2(960.0, 620.0);
// The ticker.
const float kTickPitch = 9.0;
const float kTickRow0 = 1.0;
const float kTickRows = 15.0;
const vec2 kTickCentre = vec2(960.0, 250.0);

// Both lines of text in one table, as atlas cells (character code less 32,
// the atlas starting at the space): the greetings first, then the ticker's
// credits line. One table means one lookup per pixel, for the display the
// pixel belongs to.
const float kText[397] = float[397](
    39.0, 50.0, 37.0, 37.0, 52.0, 41.0, 46.0, 39.0, 51.0, 0.0, 38.0, 44.0, 57.0, 0.0, 47.0, 53.0, 52.0, 0.0, 52.0, 47.0,
    0.0, 0.0, 0.0, 10.0, 0.0, 46.0, 47.0, 50.0, 36.0, 44.0, 57.0, 51.0, 0.0, 10.0, 0.0, 0.0, 0.0, 43.0, 54.0, 33.0,
    46.0, 52.0, 33.0, 0.0, 10.0, 0.0, 0.0, 0.0, 51.0, 53.0, 34.0, 38.0, 37.0, 50.0, 50.0, 47.0, 0.0, 10.0, 0.0, 0.0,
    0.0, 44.0, 53.0, 45.0, 37.0, 46.0, 0.0, 33.0, 50.0, 35.0, 0.0, 10.0, 0.0, 0.0, 0.0, 47.0, 43.0, 52.0, 33.0, 54.0,
    41.0, 33.0, 0.0, 10.0, 0.0, 0.0, 0.0, 48.0, 47.0, 44.0, 57.0, 43.0, 47.0, 50.0, 36.0, 0.0, 10.0, 0.0, 0.0, 0.0,
    50.0, 33.0, 51.0, 52.0, 37.0, 50.0, 38.0, 37.0, 44.0, 52.0, 0.0, 10.0, 0.0, 0.0, 0.0, 40.0, 33.0, 44.0, 54.0, 52.0,
    47.0, 46.0, 37.0, 0.0, 10.0, 0.0, 0.0, 0.0, 39.0, 44.0, 41.0, 45.0, 45.0, 37.0, 50.0, 51.0, 52.0, 33.0, 36.0, 0.0,
    10.0, 0.0, 0.0, 0.0, 33.0, 46.0, 36.0, 0.0, 37.0, 54.0, 37.0, 50.0, 57.0, 47.0, 46.0, 37.0, 0.0, 33.0, 52.0, 0.0,
    52.0, 40.0, 37.0, 0.0, 48.0, 33.0, 50.0, 52.0, 57.0, 1.0, 0.0, 0.0, 0.0, 10.0, 0.0, 45.0, 47.0, 50.0, 54.0, 37.0,
    44.0, 52.0, 0.0, 18.0, 16.0, 18.0, 20.0, 0.0, 26.0, 26.0, 0.0, 47.0, 51.0, 43.0, 33.0, 54.0, 37.0, 44.0, 36.0, 37.0,
    12.0, 0.0, 52.0, 40.0, 37.0, 0.0, 44.0, 41.0, 38.0, 37.0, 0.0, 47.0, 38.0, 0.0, 33.0, 0.0, 51.0, 47.0, 46.0, 39.0,
    0.0, 26.0, 26.0, 0.0, 67.0, 79.0, 68.0, 69.0, 0.0, 84.0, 65.0, 86.0, 73.0, 75.0, 0.0, 26.0, 26.0, 0.0, 77.0, 85.0,
    83.0, 73.0, 67.0, 0.0, 79.0, 83.0, 84.0, 82.0, 69.0, 86.0, 79.0, 0.0, 26.0, 26.0, 0.0, 71.0, 82.0, 65.0, 80.0, 72.0,
    73.0, 67.0, 83.0, 0.0, 80.0, 69.0, 77.0, 68.0, 82.0, 65.0, 0.0, 26.0, 26.0, 0.0, 68.0, 73.0, 82.0, 69.0, 67.0, 84.0,
    73.0, 79.0, 78.0, 0.0, 83.0, 79.0, 82.0, 68.0, 65.0, 86.0, 69.0, 88.0, 0.0, 26.0, 26.0, 0.0, 83.0, 72.0, 65.0, 68.0,
    69.0, 82.0, 83.0, 0.0, 77.0, 73.0, 82.0, 65.0, 68.0, 69.0, 76.0, 0.0, 26.0, 26.0, 0.0, 84.0, 79.0, 79.0, 76.0, 83.0,
    0.0, 81.0, 85.0, 69.0, 78.0, 78.0, 79.0, 0.0, 26.0, 26.0, 0.0, 77.0, 65.0, 68.0, 69.0, 0.0, 79.0, 70.0, 0.0, 76.0,
    73.0, 71.0, 72.0, 84.0, 0.0, 65.0, 78.0, 68.0, 0.0, 83.0, 79.0, 85.0, 78.0, 68.0, 12.0, 0.0, 78.0, 79.0, 84.0, 72.0,
    73.0, 78.0, 71.0, 0.0, 84.0, 65.0, 75.0, 69.0, 78.0, 0.0, 26.0, 26.0, 0.0, 75.0, 69.0, 69.0, 80.0, 0.0, 84.0, 72.0,
    69.0, 0.0, 83.0, 67.0, 69.0, 78.0, 69.0, 0.0, 65.0, 76.0, 73.0, 86.0, 69.0, 0.0, 26.0, 26.0, 0.0);
const float kBigLength = 175.0;
const float kTickerLength = 222.0;

vec4 pic(sampler2D s, vec2 uv)
{
    return texture2D(s, vec2(uv.x, 1.0 - uv.y));
}

// Bands run 0..10 and pin at 10 on loud passages: a soft knee keeps
// headroom so loud parts still move (3 gives 0.48, 10 gives 0.75).
float level(float band)
{
    float b = max(band, 0.0);
    return b / (b + 3.3);
}

// A decay after each beat, roughly exp(-4 x) without the exponential.
float decay(float x)
{
    float k = max(1.0 - x, 0.0);
    k *= k;
    return k * k;
}

float hash(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

void main()
{
    vec2 p = texCoord * resolution;
    float t = time * 2.0;
    float st = max(statetime, 0.0);
    float beat = fract(st * 1.25);
    float low = level(fft.x);
    float mid = level(fft.y);
    float mid2 = level(fft.z);
    float high = level(fft.w);
    float kick = decay(beat) * (0.35 + 0.65 * low);
    float mode = state < 0 ? 0.0 : mod(float(state), 3.0);

    // The two displays span the screen's width, so a pixel's distance to
    // each is its distance in height alone.
    float bigHalf = 0.5 * kBigRows * kBigPitch;
    float tickHalf = 0.5 * kTickRows * kTickPitch;
    vec2 bigLocal = vec2(p.x, p.y - (kBigCentre.y - bigHalf));
    vec2 tickLocal = vec2(p.x, p.y - (kTickCentre.y - tickHalf));
    float dBig = max(abs(p.y - kBigCentre.y) - bigHalf, 0.0);
    float dTick = max(abs(p.y - kTickCentre.y) - tickHalf, 0.0);
    bool big = p.y > 0.5 * (kBigCentre.y - bigHalf + kTickCentre.y + tickHalf);

    // Every pixel works out its LED for the display it is on (or the nearer
    // one), looks its character up once and reads both fonts at that one
    // place; one LED is drawn.
    float pitch = big ? kBigPitch : kTickPitch;
    vec2 local = big ? bigLocal : tickLocal;
    vec2 q = local * (big ? 1.0 / kBigPitch : 1.0 / kTickPitch);
    vec2 li = floor(q);  // the LED
    // Both displays scroll in whole LEDs, as a real one does; the big one
    // has 16 x 32 LED characters, the ticker 8 x 16.
    vec2 cellSize = big ? vec2(16.0, 32.0) : vec2(8.0, 16.0);
    vec2 perCell = big ? vec2(1.0 / 16.0, 1.0 / 32.0) : vec2(1.0 / 8.0, 1.0 / 16.0);
    float lcol = li.x + floor(t * (big ? 64.0 : 42.0));
    float lch = floor(lcol * perCell.x);
    float shift = 0.0;
    if (mode == 1.0)  // the line rides a wave
        shift = -floor(7.0 * abs(fract(lcol * 0.014 - t * 0.45) - 0.5) * 2.0 - 3.0);
    if (mode == 2.0)  // the line jumps on the kick
        shift = floor(2.0 * kick + 0.5);
    // Font row from the cell's top.
    float row = big ? kBigRows - 1.0 - li.y + shift + kBigRow0 : kTickRows - 1.0 - li.y + kTickRow0;
    float len = big ? kBigLength : kTickerLength;
    float code = kText[int(lch - len * floor((lch + 0.5) * (big ? 1.0 / kBigLength : 1.0 / kTickerLength)) + (big ? 0.0 : kBigLength))];
    // The atlases hold 16 x 6 cells from their top row down, which is already
    // the texture's t, so no flip here; texel centres only, since each texel
    // is one LED.
    float cellRow = floor(code * (1.0 / 16.0));
    vec2 cell = vec2(code - 16.0 * cellRow, cellRow);
    vec2 uv = (cell + (clamp(vec2(lcol - lch * cellSize.x, row), vec2(0.0), cellSize - 1.0) + 0.5) * perCell) * vec2(1.0 / 16.0, 1.0 / 6.0);
    float blit = texture2D(texture1, uv).r * step(0.0, row) * step(row, 31.0);
    float tlit = texture2D(texture0, uv).r;
    float lit = big ? blit : tlit;
    float inside = step(big ? dBig : dTick, 0.0);

    // The colour runs from a start (amber, or cyan on the ticker and when
    // the big line flips colour per character) towards magenta by w.
    bool amberStart = big && mode != 2.0;
    float w = 0.0;
    if (mode == 1.0)
        w = li.y / kBigRows;
    if (mode == 2.0)
        w = mod(lch, 2.0) < 1.0 ? 0.0 : 1.0;
    if (!big)
        w = abs(fract(lcol * 0.003 - t * 0.11) - 0.5) * 2.0;
    float gain = big ? 0.75 + 0.45 * kick + 0.2 * mid : 0.8 + 0.3 * mid;

    // The LED: a round dot with an antialiased rim, a hot core and a little
    // halo inside its own cell; idle dots sparkle on the hats. The distance
    // from the dot's centre grows by about one per pixel, so the rim is
    // smoothed over a fixed 1.2 pixels.
    float lf = length(q - li - 0.5);  // in LED pitches
    float d = lf * pitch;
    float r = 0.37 * pitch;
    float dotm = smoothstep(r + 1.2, r - 1.2, d);
    float core = clamp(1.0 - lf * (1.0 / 0.3), 0.0, 1.0);
    float halo = clamp(1.0 - lf * (1.0 / 0.75), 0.0, 1.0);
    float idle = big ? step(0.992, hash(li + floor(t * 8.0))) * high : 0.0;

    // Heat over the big display, then the glass over both.
    vec4 heat = pic(texture2, bigLocal * vec2(0.5 / 960.0, 0.5 / bigHalf));
    vec4 glass = pic(texture3, local * (big ? vec2(0.5 / 960.0, 0.5 / bigHalf) : vec2(0.5 / 960.0, 0.5 / tickHalf)));

    // The picture as weights of a few colours. On a display: a lit LED is
    // its tint over dot and halo plus a white-hot core; an unlit one a dark
    // dot faintly tinted; heat on top on the big one; the glass over all.
    // Off them: the housing, dark metal lit by the displays.
    float onDisplay = inside * (1.0 - glass.a);
    float tinted = onDisplay * gain * mix(dotm * (0.045 + 0.6 * idle), dotm + 0.3 * halo * halo, lit);
    float housing = 1.0 - inside;
    float toAmber = housing * 0.16 * (0.6 + 0.6 * kick) / (1.0 + dBig * (1.0 / 40.0));
    // The state change hits the whole panel.
    toAmber += 0.22 * decay(st) * step(1.0, float(state));
    float toStart = tinted * (1.0 - w);
    float toMagenta = tinted * w + housing * 0.06 / (1.0 + dTick * (1.0 / 30.0));
    float toWhite = onDisplay * lit * core * core * 0.55;
    float toGround = onDisplay * 2.5 * dotm * (1.0 - lit) + housing * (0.8 + 0.4 * texCoord.y);
    vec3 col = kAmber * (toAmber + (amberStart ? toStart : 0.0)) + kCyan * (amberStart ? 0.0 : toStart)
        + kMagenta * toMagenta + vec3(1.0, 0.95, 0.85) * toWhite + kGround * toGround
        + heat.rgb * (onDisplay * (0.25 + 0.55 * mid2 + 0.35 * kick) * (big ? 1.0 : 0.0)) + glass.rgb * inside;

    col += (fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5) / 255.0;
    gl_FragColor = vec4(col, 1.0);
}

#version 120
// Greetings on an LED display: a large matrix runs the greetings, a fine
// ticker below runs the credits line. Both are spelled here, one LED per
// font texel, from the two dot-matrix atlases. The lit dots follow the beat,
// idle dots sparkle on the hats, and each state changes how the big matrix
// moves and is coloured: straight, riding a wave, jumping on the kick.
//
// Every read runs for every pixel on the software renderer (untaken
// branches are not skipped), so each picture is read once per pixel.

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

// The greetings, as character codes.
const float kBig[175] = float[175](
    71.0, 82.0, 69.0, 69.0, 84.0, 73.0, 78.0, 71.0, 83.0, 32.0, 70.0, 76.0, 89.0, 32.0, 79.0, 85.0,
    84.0, 32.0, 84.0, 79.0, 32.0, 32.0, 32.0, 42.0, 32.0, 78.0, 79.0, 82.0, 68.0, 76.0, 89.0, 83.0,
    32.0, 42.0, 32.0, 32.0, 32.0, 75.0, 86.0, 65.0, 78.0, 84.0, 65.0, 32.0, 42.0, 32.0, 32.0, 32.0,
    83.0, 85.0, 66.0, 70.0, 69.0, 82.0, 82.0, 79.0, 32.0, 42.0, 32.0, 32.0, 32.0, 76.0, 85.0, 77.0,
    69.0, 78.0, 32.0, 65.0, 82.0, 67.0, 32.0, 42.0, 32.0, 32.0, 32.0, 79.0, 75.0, 84.0, 65.0, 86.0,
    73.0, 65.0, 32.0, 42.0, 32.0, 32.0, 32.0, 80.0, 79.0, 76.0, 89.0, 75.0, 79.0, 82.0, 68.0, 32.0,
    42.0, 32.0, 32.0, 32.0, 82.0, 65.0, 83.0, 84.0, 69.0, 82.0, 70.0, 69.0, 76.0, 84.0, 32.0, 42.0,
    32.0, 32.0, 32.0, 72.0, 65.0, 76.0, 86.0, 84.0, 79.0, 78.0, 69.0, 32.0, 42.0, 32.0, 32.0, 32.0,
    71.0, 76.0, 73.0, 77.0, 77.0, 69.0, 82.0, 83.0, 84.0, 65.0, 68.0, 32.0, 42.0, 32.0, 32.0, 32.0,
    65.0, 78.0, 68.0, 32.0, 69.0, 86.0, 69.0, 82.0, 89.0, 79.0, 78.0, 69.0, 32.0, 65.0, 84.0, 32.0,
    84.0, 72.0, 69.0, 32.0, 80.0, 65.0, 82.0, 84.0, 89.0, 33.0, 32.0, 32.0, 32.0, 42.0, 32.0);
const float kBigLength = 175.0;

// The ticker's line.
const float kTicker[222] = float[222](
    77.0, 79.0, 82.0, 86.0, 69.0, 76.0, 84.0, 32.0, 50.0, 48.0, 50.0, 52.0, 32.0, 58.0, 58.0, 32.0,
    79.0, 83.0, 75.0, 65.0, 86.0, 69.0, 76.0, 68.0, 69.0, 44.0, 32.0, 84.0, 72.0, 69.0, 32.0, 76.0,
    73.0, 70.0, 69.0, 32.0, 79.0, 70.0, 32.0, 65.0, 32.0, 83.0, 79.0, 78.0, 71.0, 32.0, 58.0, 58.0,
    32.0, 99.0, 111.0, 100.0, 101.0, 32.0, 116.0, 97.0, 118.0, 105.0, 107.0, 32.0, 58.0, 58.0,
    32.0, 109.0, 117.0, 115.0, 105.0, 99.0, 32.0, 111.0, 115.0, 116.0, 114.0, 101.0, 118.0, 111.0,
    32.0, 58.0, 58.0, 32.0, 103.0, 114.0, 97.0, 112.0, 104.0, 105.0, 99.0, 115.0, 32.0, 112.0,
    101.0, 109.0, 100.0, 114.0, 97.0, 32.0, 58.0, 58.0, 32.0, 100.0, 105.0, 114.0, 101.0, 99.0,
    116.0, 105.0, 111.0, 110.0, 32.0, 115.0, 111.0, 114.0, 100.0, 97.0, 118.0, 101.0, 120.0, 32.0,
    58.0, 58.0, 32.0, 115.0, 104.0, 97.0, 100.0, 101.0, 114.0, 115.0, 32.0, 109.0, 105.0, 114.0,
    97.0, 100.0, 101.0, 108.0, 32.0, 58.0, 58.0, 32.0, 116.0, 111.0, 111.0, 108.0, 115.0, 32.0,
    113.0, 117.0, 101.0, 110.0, 110.0, 111.0, 32.0, 58.0, 58.0, 32.0, 109.0, 97.0, 100.0, 101.0,
    32.0, 111.0, 102.0, 32.0, 108.0, 105.0, 103.0, 104.0, 116.0, 32.0, 97.0, 110.0, 100.0, 32.0,
    115.0, 111.0, 117.0, 110.0, 100.0, 44.0, 32.0, 110.0, 111.0, 116.0, 104.0, 105.0, 110.0, 103.0,
    32.0, 116.0, 97.0, 107.0, 101.0, 110.0, 32.0, 58.0, 58.0, 32.0, 107.0, 101.0, 101.0, 112.0,
    32.0, 116.0, 104.0, 101.0, 32.0, 115.0, 99.0, 101.0, 110.0, 101.0, 32.0, 97.0, 108.0, 105.0,
    118.0, 101.0, 32.0, 58.0, 58.0, 32.0);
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

// Texture coordinate of one texel of an atlas of 16 x 6 cells holding the
// character codes 32..127. The atlas is addressed from its top row down,
// which is already the texture's t, so no flip here; texel centres only,
// since each texel is one LED.
vec2 glyphTexel(vec2 atlasSize, vec2 cellSize, float code, vec2 texel)
{
    float c = clamp(code, 32.0, 127.0) - 32.0;
    vec2 cell = vec2(mod(c, 16.0), floor(c / 16.0));
    return (cell * cellSize + clamp(texel, vec2(0.0), cellSize - 1.0) + 0.5) / atlasSize;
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

    // The two displays. Every pixel works out its LED for the display it is
    // on (or the nearer one); both fonts are read once, and one LED is drawn.
    vec2 bigHalf = vec2(960.0, 0.5 * kBigRows * kBigPitch);
    vec2 tickHalf = vec2(960.0, 0.5 * kTickRows * kTickPitch);
    vec2 bigLocal = p - (kBigCentre - bigHalf);
    vec2 tickLocal = p - (kTickCentre - tickHalf);
    float dBig = length(max(abs(p - kBigCentre) - bigHalf, 0.0));
    float dTick = length(max(abs(p - kTickCentre) - tickHalf, 0.0));
    bool big = p.y > 0.5 * (kBigCentre.y - bigHalf.y + kTickCentre.y + tickHalf.y);

    // The big matrix scrolls in whole LEDs, as a real one does.
    vec2 bi = floor(bigLocal / kBigPitch);
    float bcol = bi.x + floor(t * 64.0);
    float bch = floor(bcol / 16.0);
    float brow = kBigRows - 1.0 - bi.y;  // from the top
    if (mode == 1.0)  // the line rides a wave
        brow -= floor(7.0 * abs(fract(bcol * 0.014 - t * 0.45) - 0.5) * 2.0 - 3.0);
    if (mode == 2.0)  // the line jumps on the kick
        brow += floor(2.0 * kick + 0.5);
    brow += kBigRow0;
    float bcode = kBig[int(mod(bch, kBigLength))];
    float blit = texture2D(texture1, glyphTexel(vec2(256.0, 192.0), vec2(16.0, 32.0), bcode, vec2(bcol - bch * 16.0, brow))).r;
    blit *= step(0.0, brow) * step(brow, 31.0);

    // The ticker runs the credits line.
    vec2 ti = floor(tickLocal / kTickPitch);
    float tcol = ti.x + floor(t * 42.0);
    float tch = floor(tcol / 8.0);
    float tcode = kTicker[int(mod(tch, kTickerLength))];
    float tlit = texture2D(texture0, glyphTexel(vec2(128.0, 96.0), vec2(8.0, 16.0), tcode, vec2(tcol - tch * 8.0, kTickRows - 1.0 - ti.y + kTickRow0))).r;

    float pitch = big ? kBigPitch : kTickPitch;
    vec2 local = big ? bigLocal : tickLocal;
    float lit = big ? blit : tlit;
    float inside = big ? step(dBig, 0.0) : step(dTick, 0.0);

    vec3 tint = kAmber;
    if (mode == 1.0)
        tint = mix(kAmber, kMagenta, bi.y / kBigRows);
    if (mode == 2.0)
        tint = mod(bch, 2.0) < 1.0 ? kCyan : kMagenta;
    if (!big)
        tint = mix(kCyan, kMagenta, abs(fract(tcol * 0.003 - t * 0.11) - 0.5) * 2.0);
    tint *= big ? 0.75 + 0.45 * kick + 0.2 * mid : 0.8 + 0.3 * mid;

    // The LED: a round dot with an antialiased rim, a hot core and a little
    // halo inside its own cell; idle dots sparkle on the hats.
    vec2 f = fract(local / pitch) - 0.5;
    float d = length(f) * pitch;
    float aa = max(fwidth(d), 0.6);
    float r = 0.37 * pitch;
    float dotm = smoothstep(r + aa, r - aa, d);
    float core = clamp(1.0 - d / (0.3 * pitch), 0.0, 1.0);
    float halo = clamp(1.0 - d / (0.75 * pitch), 0.0, 1.0);
    float idle = big ? step(0.992, hash(bi + floor(t * 8.0))) * high : 0.0;
    vec3 on = tint * (dotm + 0.3 * halo * halo) + vec3(1.0, 0.95, 0.85) * core * core * 0.55;
    vec3 off = (kGround * 2.5 + tint * (0.045 + 0.6 * idle)) * dotm;
    vec3 leds = mix(off, on, lit);

    // Heat over the big display, then the glass over both.
    vec2 ud = big ? bigLocal / (2.0 * bigHalf) : tickLocal / (2.0 * tickHalf);
    vec4 heat = pic(texture2, bigLocal / (2.0 * bigHalf));
    leds += heat.rgb * (0.25 + 0.55 * mid2 + 0.35 * kick) * (big ? 1.0 : 0.0);
    vec4 glass = pic(texture3, ud);
    leds = leds * (1.0 - glass.a) + glass.rgb;

    // The housing: dark metal lit by the displays.
    vec3 housing = kGround * (0.8 + 0.4 * texCoord.y);
    housing += kAmber * 0.16 * (0.6 + 0.6 * kick) / (1.0 + dBig / 40.0) + kMagenta * 0.06 / (1.0 + dTick / 30.0);
    vec3 col = mix(housing, leds, inside);

    // The state change hits the whole panel.
    col += kAmber * 0.22 * decay(st) * step(1.0, float(state));

    col += (fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5) / 255.0;
    gl_FragColor = vec4(col, 1.0);
}

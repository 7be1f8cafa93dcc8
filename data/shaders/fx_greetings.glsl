#version 120
// Greetings on an LED display: a large matrix runs the greetings, a fine
// ticker below runs the credits line. Both are spelled here, one LED per
// font texel, from the two dot-matrix atlases. The lit dots follow the beat,
// idle dots sparkle on the hats, and each state changes how the big matrix
// moves and is coloured.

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

float level(float band)
{
    return 1.0 - exp(-0.28 * max(band, 0.0));
}

float hash(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

// One texel of an atlas of 16 x 6 cells, character codes 32..127. The atlas
// is addressed from its top row down, which is already the texture's t, so
// no flip here. Texel centres only: each texel is one LED.
float glyph(sampler2D atlas, vec2 atlasSize, vec2 cellSize, float code, vec2 texel)
{
    float c = clamp(code, 32.0, 127.0) - 32.0;
    vec2 cell = vec2(mod(c, 16.0), floor(c / 16.0));
    vec2 uv = (cell * cellSize + texel + 0.5) / atlasSize;
    return texture2D(atlas, uv).r;
}

// An LED: a round dot with an antialiased rim, a hot core and a little halo
// inside its own cell.
vec3 led(vec2 f, float pitch, float lit, vec3 tint, float idle)
{
    float d = length(f) * pitch;
    float aa = max(fwidth(d), 0.6);
    float r = 0.37 * pitch;
    float dotm = smoothstep(r + aa, r - aa, d);
    float core = exp(-d * d / (0.06 * pitch * pitch));
    float halo = exp(-d / (0.22 * pitch)) * 0.35;
    vec3 on = tint * (dotm + halo) + vec3(1.0, 0.95, 0.85) * core * 0.55;
    vec3 off = (kGround * 2.5 + tint * 0.045 + idle * tint * 0.6) * dotm;
    return mix(off, on, lit);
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
    float kick = exp(-beat * 5.0) * (0.35 + 0.65 * low);
    int mode = state < 0 ? 0 : int(mod(float(state), 4.0));

    // The housing: dark metal lit by the displays.
    vec2 bigHalf = vec2(960.0, 0.5 * kBigRows * kBigPitch);
    vec2 tickHalf = vec2(960.0, 0.5 * kTickRows * kTickPitch);
    float dBig = length(max(abs(p - kBigCentre) - bigHalf, 0.0));
    float dTick = length(max(abs(p - kTickCentre) - tickHalf, 0.0));
    vec3 col = kGround * (0.8 + 0.4 * texCoord.y);
    col += kAmber * 0.16 * exp(-dBig / 90.0) * (0.6 + 0.6 * kick);
    col += kMagenta * 0.08 * exp(-dTick / 60.0);

    if (dBig <= 0.0) {
        vec2 local = p - (kBigCentre - bigHalf);
        vec2 ledi = floor(local / kBigPitch);
        vec2 f = fract(local / kBigPitch) - 0.5;
        // Whole LEDs per step, as a real matrix scrolls.
        float scroll = floor(t * 64.0 + absfft.y * 0.05);
        float column = ledi.x + scroll;
        float ch = floor(column / 16.0);
        float cx = column - ch * 16.0;
        float row = kBigRows - 1.0 - ledi.y;  // from the top
        if (mode == 1)  // the line rides a wave
            row -= floor(3.5 * sin(column * 0.09 - t * 3.0) + 0.5);
        if (mode == 3)  // the line jumps on the kick
            row += floor(2.0 * kick + 0.5);
        float code = kBig[int(mod(ch, kBigLength))];
        float texel = row + kBigRow0;
        float lit = (texel >= 0.0 && texel < 32.0) ? glyph(texture1, vec2(256.0, 192.0), vec2(16.0, 32.0), code, vec2(cx, texel)) : 0.0;

        vec3 tint = kAmber;
        if (mode == 1)
            tint = mix(kAmber, kMagenta, ledi.y / kBigRows);
        if (mode == 2)
            tint = mod(ch, 2.0) < 1.0 ? kCyan : kMagenta;
        if (mode == 3)
            tint = mix(kCyan, mix(kMagenta, kAmber, smoothstep(0.4, 1.0, texCoord.x)), smoothstep(0.0, 0.6, texCoord.x));
        float bright = 0.75 + 0.45 * kick + 0.2 * mid;
        float idle = step(0.992, hash(ledi + floor(t * 8.0))) * high;
        vec3 leds = led(f, kBigPitch, lit, tint * bright, idle);

        // Heat over the display, then its glass.
        vec2 ud = local / (2.0 * bigHalf);
        vec4 heat = pic(texture2, ud);
        leds += heat.rgb * (0.25 + 0.55 * mid2 + 0.35 * kick);
        vec4 glass = pic(texture3, ud);
        col = leds * (1.0 - glass.a) + glass.rgb;
    } else if (dTick <= 0.0) {
        vec2 local = p - (kTickCentre - tickHalf);
        vec2 ledi = floor(local / kTickPitch);
        vec2 f = fract(local / kTickPitch) - 0.5;
        float scroll = floor(t * 42.0);
        float column = ledi.x + scroll;
        float ch = floor(column / 8.0);
        float cx = column - ch * 8.0;
        float row = kTickRows - 1.0 - ledi.y;
        float code = kTicker[int(mod(ch, kTickerLength))];
        float lit = glyph(texture0, vec2(128.0, 96.0), vec2(8.0, 16.0), code, vec2(cx, row + kTickRow0));
        vec3 tint = mix(kCyan, kMagenta, 0.5 + 0.5 * sin(column * 0.02 - t * 0.7));
        vec3 leds = led(f, kTickPitch, lit, tint * (0.8 + 0.3 * mid), 0.0);
        vec4 glass = pic(texture3, local / (2.0 * tickHalf));
        col = leds * (1.0 - glass.a) + glass.rgb;
    }

    // The state change hits the whole panel.
    col += kAmber * 0.22 * exp(-st * 5.0) * step(1.0, float(state));

    col += (hash(gl_FragCoord.xy) - hash(gl_FragCoord.yx + 17.0)) / 255.0;
    gl_FragColor = vec4(col, 1.0);
}

#version 120
// A flight over a landscape in space: the sky drifts, two mountain ranges
// pass at their own depths, the ground rushes towards the viewer, and a
// light line sits on the horizon and scans the ground once a bar. Counters
// read out the distance flown, the level of the music and the time. Each
// state changes the height of the flight and starts with its number.

uniform float time;
uniform int state;
uniform float statetime;
uniform vec3 spectrum;
uniform vec3 absfft;
uniform vec4 fft;
uniform vec2 resolution;
uniform sampler2D texture0; // sky (repeats along t only)
uniform sampler2D texture1; // far range
uniform sampler2D texture2; // near range
uniform sampler2D texture3; // ground tile
uniform sampler2D texture4; // RGB light line
uniform sampler2D texture5; // numbers atlas
varying vec2 texCoord;

const vec3 kGround = vec3(0.020, 0.027, 0.060);
const vec3 kCyan = vec3(0.125, 0.910, 1.000);
const vec3 kMagenta = vec3(1.000, 0.169, 0.839);
const vec3 kAmber = vec3(1.000, 0.690, 0.251);
const float kHorizon = 430.0;
const float kFocal = 700.0;
const vec3 kHaze = vec3(0.10, 0.09, 0.22);

// Glyphs of the numbers atlas: cells 0..9 the digits, then . : - + / %
const float kDot = 10.0;
const float kColon = 11.0;
const float kPlus = 13.0;
const float kPercent = 15.0;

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

// Repeats a clamped picture by mirroring it, which keeps it seamless, and
// keeps linear filtering off the transparent border.
float mirrored(float u, float texels)
{
    float m = 1.0 - abs(mod(u, 2.0) - 1.0);
    return clamp(m, 0.5 / texels, 1.0 - 0.5 / texels);
}

// The camera's height above the ground in each state.
float heightFor(int s)
{
    if (s <= 0)
        return 0.55;
    if (s == 1)
        return 1.1;
    if (s == 2)
        return 0.42;
    return 1.5;
}

// Digit k (0 = units) of a whole number.
float digit(float value, float k)
{
    return mod(floor(value / pow(10.0, k) + 0.0001), 10.0);
}

// One readout: glyphs from the atlas at cell size `cell` (pixels), left edge
// at `origin`. `slots` is the number of glyphs; `glyphs(slot)` below picks them.
vec4 readout(vec2 p, vec2 origin, vec2 cell, float glyphIndex, float slot)
{
    vec2 l = (p - origin) / cell - vec2(slot, 0.0);
    if (l.x < 0.0 || l.x >= 1.0 || l.y < 0.0 || l.y >= 1.0)
        return vec4(0.0);
    return pic(texture5, vec2((glyphIndex + l.x) / 16.0, l.y));
}

// The distance counter: four whole digits, a point and two decimals.
float distanceGlyph(float v, float slot)
{
    if (slot < 4.0)
        return digit(floor(v), 3.0 - slot);
    if (slot < 5.0)
        return kDot;
    return digit(floor(v * 100.0), 6.0 - slot);
}

// The level: a plus, two digits, a point, one decimal, a percent sign.
float levelGlyph(float v, float slot)
{
    if (slot < 1.0)
        return kPlus;
    if (slot < 3.0)
        return digit(floor(v), 2.0 - slot);
    if (slot < 4.0)
        return kDot;
    if (slot < 5.0)
        return digit(floor(v * 10.0), 0.0);
    return kPercent;
}

// The clock: minutes, colon, seconds, colon, hundredths.
float clockGlyph(float seconds, float slot)
{
    float m = floor(seconds / 60.0);
    float s = floor(mod(seconds, 60.0));
    float c = floor(fract(seconds) * 100.0);
    if (slot < 2.0)
        return digit(m, 1.0 - slot);
    if (slot < 3.0)
        return kColon;
    if (slot < 5.0)
        return digit(s, 4.0 - slot);
    if (slot < 6.0)
        return kColon;
    return digit(c, 7.0 - slot);
}

void main()
{
    vec2 p = texCoord * resolution;
    float t = time * 2.0;
    float st = max(statetime, 0.0);
    float beat = fract(st * 1.25);
    float bar = fract(st / 3.2);
    float low = level(fft.x);
    float mid = level(fft.y);
    float high = level(fft.w);
    float kick = exp(-beat * 4.0) * (0.3 + 0.7 * low);

    // Half-time: the flight rises or sinks to each state's height over a bar.
    float camh = mix(heightFor(state - 1), heightFor(state), smoothstep(0.0, 3.2, st));
    if (state <= 0)
        camh = heightFor(0);
    float sway = 0.35 * sin(t * 0.16);  // a slow turn, which pans the ranges
    float travel = t * 1.1 + absfft.x * 0.002;

    // Ground coordinates for every pixel, so their derivatives are defined
    // on both sides of the horizon.
    float above = p.y - kHorizon;
    float below = -above;
    float z = camh * kFocal / max(below, 1.0);
    vec2 g = vec2((p.x - 960.0) / kFocal * z + sway * 2.0, z + travel) * 0.55;
    float texels = max(length(dFdx(g)), length(dFdy(g))) * 512.0;

    vec3 col;
    if (above >= 0.0) {
        // Near range first: where it is opaque nothing behind it shows.
        vec2 un = vec2(mirrored(p.x / (1536.0 * 1.12) + sway * 0.22 + 0.05, 1536.0), above / (432.0 * 1.12));
        vec4 nearr = pic(texture2, un);
        col = nearr.rgb;
        if (nearr.a < 0.999) {
            vec2 uf = vec2(mirrored(p.x / (1536.0 * 1.3) + sway * 0.09 + 0.3, 1536.0), above / (432.0 * 1.3));
            vec4 farr = pic(texture1, uf);
            float su = clamp(texCoord.x, 0.5 / 1024.0, 1.0 - 0.5 / 1024.0);
            vec3 sky = pic(texture0, vec2(su, p.y / 1920.0 + t * 0.004)).rgb;
            // Stars flare on the hats.
            vec2 cell = floor(p / 6.0);
            float h = hash(cell);
            sky += vec3(0.8, 0.9, 1.0) * step(0.9975, h) * high * (0.5 + 0.5 * sin(t * 5.0 + h * 40.0));
            sky = mix(sky, kHaze, exp(-above / 160.0) * 0.6);
            vec3 far = farr.rgb + kHaze * 0.35 * farr.a;
            col = (sky * (1.0 - farr.a) + far) * (1.0 - nearr.a) + nearr.rgb;
        }
    } else {
        // The ground: a tile on a perspective plane, scrolled by the flight,
        // fading into haze before its texels shrink below a pixel.
        vec3 ground = pic(texture3, g).rgb;
        float fade = smoothstep(2.2, 0.8, texels);
        ground = mix(vec3(0.05, 0.08, 0.14), ground * (1.0 + 0.5 * kick), fade);
        col = mix(kHaze, ground, 1.0 - exp(-below / 70.0));
    }

    // The horizon line, and a second one that scans towards the viewer.
    vec2 ul = vec2(texCoord.x, above / 64.0 + 0.5);
    col += pic(texture4, ul).rgb * (0.6 + 0.8 * high + 0.4 * kick);
    float zs = mix(14.0, 0.9, bar * bar);
    float ys = kHorizon - camh * kFocal / zs;
    float thick = clamp(90.0 / zs, 4.0, 64.0);
    vec2 us = vec2(texCoord.x, (p.y - ys) / thick * 0.5 + 0.5);
    if (above < 0.0)
        col += pic(texture4, us).rgb * 0.7 * (1.0 - bar);

    // Read-outs: distance (top left), level (top right), clock (bottom right).
    vec3 hud = vec3(0.0);
    vec2 cell = vec2(32.0, 64.0);
    vec2 o1 = vec2(70.0, 960.0);
    if (p.y > o1.y && p.y < o1.y + cell.y && p.x < o1.x + 7.0 * cell.x) {
        float slot = floor((p.x - o1.x) / cell.x);
        float dist = t * 37.5;
        hud += readout(p, o1, cell, distanceGlyph(dist, slot), slot).rgb * kCyan;
    }
    vec2 o2 = vec2(1850.0 - 6.0 * cell.x, 960.0);
    if (p.y > o2.y && p.y < o2.y + cell.y && p.x > o2.x) {
        float slot = floor((p.x - o2.x) / cell.x);
        hud += readout(p, o2, cell, levelGlyph(fft.y * 9.99, slot), slot).rgb * kMagenta;
    }
    vec2 o3 = vec2(1850.0 - 8.0 * cell.x, 60.0);
    if (p.y > o3.y && p.y < o3.y + cell.y && p.x > o3.x) {
        float slot = floor((p.x - o3.x) / cell.x);
        hud += readout(p, o3, cell, clockGlyph(t, slot), slot).rgb * vec3(0.85, 0.95, 1.0) * 0.8;
    }
    col += hud * (0.85 + 0.3 * kick);

    // Each state opens with its number, large in the sky, fading over a bar.
    float show = exp(-st * 1.2) * step(0.0, statetime);
    vec2 big = vec2(96.0, 192.0);
    vec2 ob = vec2(960.0 - big.x, 700.0);
    if (show > 0.01 && p.y > ob.y && p.y < ob.y + big.y && abs(p.x - 960.0) < big.x) {
        float n = float(state + 1);
        float slot = floor((p.x - ob.x) / big.x);
        vec4 num = readout(p, ob, big, digit(n, 1.0 - slot), slot);
        col = col * (1.0 - num.a * show * 0.6) + num.rgb * kAmber * show;
    }

    col += (hash(gl_FragCoord.xy) - hash(gl_FragCoord.yx + 17.0)) / 255.0;
    gl_FragColor = vec4(col, 1.0);
}

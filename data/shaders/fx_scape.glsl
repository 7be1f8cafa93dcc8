#version 120
// A flight over a landscape in space: the sky drifts, two mountain ranges
// pass at their own depths, the ground rushes towards the viewer, and a
// light line sits on the horizon and scans the ground once a bar. Counters
// read out the distance flown, the level of the music and the time. Each
// state changes the height of the flight and starts with its number.
//
// The far range is navy lit cyan and the near range near black lit
// magenta: the far one is read for green and alpha, the near one for red
// and alpha, and the rest of each colour follows from those.

uniform float time;          // the flight, the sway, the sky's drift and the clock read-out
uniform int state;           // the flight's height (0 low, 1 high, 2 skimming, 3 highest) and its number
uniform float statetime;     // the climb to each height over a bar, the scan's bar, the number's fade
uniform vec3 absfft;         // the flight's nudge (low band)
uniform vec4 fft;            // kick: ground and line; chords: far range and the level read-out; hats: stars and line
uniform sampler2D texture0;  // sky (repeats along t only)
uniform sampler2D texture1;  // far range, premultiplied
uniform sampler2D texture2;  // near range, premultiplied
uniform sampler2D texture3;  // ground tile, repeats
uniform sampler2D texture4;  // RGB light line
uniform sampler2D texture5;  // numbers atlas: 16 glyphs in a row

const float kHorizon = 430.0;
const float kFocal = 700.0;
const vec3 kHaze = vec3(0.10, 0.09, 0.22);

// Glyphs of the numbers atlas: cells 0..9 the digits, then . : - + / %
const float kDot = 10.0;
const float kColon = 11.0;
const float kPlus = 13.0;
const float kPercent = 15.0;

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

// Glyph of one slot of a read-out. Each read-out is a whole number n shown
// through a pattern: `slot` counts from the left, `point` is the slot of a
// separator glyph `sep` (or -1), `point2` of a second one, `first`/`last` the
// slots of fixed glyphs before and after the digits (or -1). Digits take the
// other slots, highest power first.
float readoutGlyph(float n, float slot, float digits, float point, float point2, float sep, float first, float last)
{
    if (slot == first)
        return kPlus;
    if (slot == last)
        return kPercent;
    if (slot == point || slot == point2)
        return sep;
    // How many digit slots lie to the right of this one.
    float right = digits - 1.0 - (slot - step(0.0, first) - step(0.0, point) * step(point, slot) - step(0.0, point2) * step(point2, slot));
    // Powers of ten by selects: an indexed table costs more per pixel here.
    float tens = right < 0.5 ? 1.0 : right < 1.5 ? 10.0 : right < 2.5 ? 100.0 : right < 3.5 ? 1000.0
               : right < 4.5 ? 10000.0 : right < 5.5 ? 100000.0 : 1000000.0;
    return mod(floor(n / tens + 0.0001), 10.0);
}

void main()
{
    vec2 p = texCoord * kFrame;
    float t = time * 2.0;
    float st = max(statetime, 0.0);
    // Half-time, from the beat clock: the kick on the bar's first beat and
    // half-way through its third, the snare on its third; both drive the
    // pulse.
    float beats = st * 1.25;
    float bar = fract(st / 3.2);
    vec4 band = level(fft);
    float low = band.x;
    float mid = band.y;
    float high = band.w;
    float kick = (hit(mod(beats, 4.0)) + hit(mod(beats - 2.0, 4.0)) + 0.6 * hit(mod(beats - 2.5, 4.0))) * (0.6 + 0.4 * low);

    // Half-time: the flight rises or sinks to each state's height over a bar.
    float camh = state <= 0 ? heightFor(0) : mix(heightFor(state - 1), heightFor(state), smoothstep(0.0, 3.2, st));
    float sway = 0.35 * sin(t * 0.16);  // a slow turn, which pans the ranges
    float travel = t * 1.1 + absfft.x * (0.002 * kBandGain.x);
    float above = p.y - kHorizon;

    // Sky, far range, near range.
    float su = clamp(texCoord.x, 0.5 / 1024.0, 1.0 - 0.5 / 1024.0);
    vec3 sky = pic(texture0, vec2(su, max(p.y, kHorizon) / 1920.0 + t * 0.004)).rgb;
    // The ranges stand on the horizon with their feet in the haze (the
    // lowest part of each picture lies under it), and slide past at their
    // depths: the far one slowly, the near one faster, the ground fastest.
    float drift = t * 0.03;
    vec2 fga = pic(texture1, vec2(mirrored(p.x / (1536.0 * 1.8) + sway * 0.09 + drift * 0.12 + 0.3, 1536.0), above / (432.0 * 1.8) + 0.22)).ga;
    vec2 nra = pic(texture2, vec2(mirrored(p.x / 1536.0 + sway * 0.22 + drift * 0.4 + 0.05, 1536.0), above / 432.0 + 0.3)).ra;
    vec4 farr = vec4(0.3 * fga.x + 0.016 * fga.y, fga.x, min(1.5 * fga.x + 0.025 * fga.y, fga.y), fga.y);
    vec4 nearr = vec4(nra.x, min(nra.x, 0.03 * nra.y + 0.28 * nra.x), min(0.95 * nra.x + 0.025 * nra.y, nra.y), nra.y);

    // Stars flare on the hats.
    float h = hash(floor(p / 6.0));
    sky += vec3(0.8, 0.9, 1.0) * step(0.9975, h) * high * abs(fract(t * 0.8 + h * 40.0) * 2.0 - 1.0);
    // Haze thickens towards the horizon, more on the far range than the near.
    float mist = 1.0 / (1.0 + max(above, 0.0) / 110.0);
    mist *= mist;
    sky = mix(sky, kHaze, mist * 0.6);
    vec3 far = farr.rgb * (0.75 + 0.4 * mid) + kHaze * farr.a * (0.45 + 0.9 * mist);
    vec3 nearc = nearr.rgb * (0.85 + 0.4 * kick) + kHaze * nearr.a * (0.2 + 1.1 * mist);
    vec3 land = (sky * (1.0 - farr.a) + far) * (1.0 - nearr.a) + nearc;

    // The ground: a tile on a perspective plane scrolled by the flight,
    // fading into haze before its texels shrink below a pixel of the show.
    float below = max(-above, 1.0);
    float z = camh * kFocal / below;
    vec2 g = vec2((p.x - 960.0) / kFocal * z + sway * 2.0 + drift * 3.0, z + travel) * 0.35;
    // Texels of the tile per pixel of the show, from the plane itself: along
    // a row z is fixed, so the step down the screen (dz/dy = z / below,
    // stretched sideways by the slant of x) is always the larger one.
    float sx = (p.x - 960.0) / kFocal;
    float texels = 0.35 * 512.0 * z / below * sqrt(1.0 + sx * sx);
    // Above the horizon, or where the ground has faded out, read one fixed
    // texel: scattered minified reads are the most expensive kind.
    vec3 ground = pic(texture3, above < 0.0 && texels < 3.0 ? g : vec2(0.5)).rgb;
    // Where the tile has faded, the haze over the far plain glows up to the
    // horizon, lifted by the chords: no dead band under the ranges.
    // The glow is weighed as one number and coloured once; it falls over
    // the 170 pixels under the horizon as a smoothstep (below is at least 1).
    float tile = smoothstep(3.0, 1.2, texels);
    float fall = min(below * (1.0 / 170.0), 1.0);
    float glowOn = (1.0 - fall * fall * (3.0 - 2.0 * fall)) * (1.0 - tile);
    ground = mix(vec3(0.05, 0.08, 0.14), ground * (1.6 + 0.8 * kick), tile)
        + (kHaze * (1.5 + 0.6 * mid) - vec3(0.05, 0.08, 0.14)) * glowOn;
    ground = mix(kHaze, ground, below / (below + 40.0));

    // The whole valley takes a breath of light on each beat of the pulse.
    vec3 col = (above >= 0.0 ? land : ground) * (0.85 + 0.35 * kick);

    // The light line: on the horizon, or below it the scan that runs towards
    // the viewer once a bar, thicker as it comes closer.
    float zs = mix(14.0, 0.9, bar * bar);
    float ys = kHorizon - camh * kFocal / zs;
    float thick = clamp(90.0 / zs, 4.0, 64.0);
    bool onScan = above < -32.0;
    vec2 ul = onScan ? vec2(texCoord.x, (p.y - ys) / thick * 0.5 + 0.5) : vec2(texCoord.x, above / 64.0 + 0.5);
    float lineGain = onScan ? 0.7 * (1.0 - bar) : 0.6 + 0.8 * high + 0.4 * kick;
    ul.y = abs(ul.y - 0.5) < 0.5 ? ul.y : -1.0;  // away from the lines: the border, cheaply
    col += pic(texture4, ul).rgb * lineGain;

    // Read-outs: distance (top left), level (top right), clock (bottom
    // right), and each state's number, large in the sky, fading over a bar.
    // The pixel picks its read-out and its slot; one glyph, one read.
    vec2 cell = vec2(32.0, 64.0);
    vec2 o = vec2(70.0, 960.0);
    float glyphs = 7.0;
    vec3 tint = kCyan;
    float shade = 0.5;  // how much a glyph darkens what is under it
    float n = floor(t * 3750.0);          // distance: 0000.00
    vec4 layout = vec4(6.0, 4.0, -1.0, kDot);  // digits, separators, separator glyph
    float first = -1.0;
    float last = -1.0;
    if (p.x > 960.0 && p.y > 540.0) {     // level: +00.0%
        o = vec2(1850.0 - 6.0 * cell.x, 960.0);
        glyphs = 6.0;
        tint = kMagenta;
        n = floor(min(fft.y * kBandGain.y, 10.0) * 99.9);
        layout = vec4(3.0, 3.0, -1.0, kDot);
        first = 0.0;
        last = 5.0;
    }
    if (p.x > 960.0 && p.y < 540.0) {     // clock: 00:00:00
        o = vec2(1850.0 - 8.0 * cell.x, 60.0);
        glyphs = 8.0;
        tint = vec3(0.7, 0.8, 0.85);
        n = floor(t / 60.0) * 10000.0 + floor(mod(t, 60.0)) * 100.0 + floor(fract(t) * 100.0);
        layout = vec4(6.0, 2.0, 5.0, kColon);
    }
    float show = decay(st * 0.3) * smoothstep(0.0, 0.12, statetime);
    if (abs(p.x - 960.0) < 200.0 && p.y > 800.0) {
        cell = vec2(96.0, 192.0);
        o = vec2(960.0 - cell.x, 850.0);
        glyphs = 2.0;
        tint = kAmber * show;
        shade = 0.5 * show;
        n = float(state + 1);
        layout = vec4(2.0, -1.0, -1.0, kDot);
        first = -1.0;
        last = -1.0;
    }
    float slot = floor((p.x - o.x) / cell.x);
    float gi = readoutGlyph(n, slot, layout.x, layout.y, layout.z, layout.w, first, last);
    vec2 l = (p - o) / cell - vec2(slot, 0.0);
    float within = step(0.0, slot) * step(slot, glyphs - 1.0) * step(0.0, l.y) * step(l.y, 1.0);
    // Outside a read-out one fixed texel is read, which is cheap.
    vec2 un = within > 0.0 ? vec2((gi + clamp(l.x, 0.0, 1.0)) / 16.0, clamp(l.y, 0.0, 1.0)) : vec2(0.5 / 16.0, 0.5);
    vec4 num = pic(texture5, un) * within;
    col = col * (1.0 - shade * num.a) + num.rgb * tint * (0.85 + 0.3 * kick);

    gl_FragColor = vec4(col + dither(), 1.0);
}

#version 120
// Credits: one card per state over slowly moving neon. A glowing scan line
// sweeps each new card in over the previous one on the downbeat; the rings
// behind the card breathe with the kick, the lattice with the chords.

uniform float time;
uniform int state;
uniform float statetime;
uniform vec3 spectrum;
uniform vec3 absfft;
uniform vec4 fft;
uniform vec2 resolution;
uniform sampler2D texture0; // neon tubes (cyan)
uniform sampler2D texture1; // neon lattice (magenta)
uniform sampler2D texture2; // card: title
uniform sampler2D texture3; // card: code
uniform sampler2D texture4; // card: music
uniform sampler2D texture5; // card: graphics
uniform sampler2D texture6; // card: direction
uniform sampler2D texture7; // card: shaders
uniform sampler2D texture8; // card: tools and support
uniform sampler2D texture9; // neon rings
varying vec2 texCoord;

const vec3 kGround = vec3(0.020, 0.027, 0.060);
const vec3 kCyan = vec3(0.125, 0.910, 1.000);
const vec3 kMagenta = vec3(1.000, 0.169, 0.839);
const vec2 kCardSize = vec2(1024.0, 256.0);
const float kCardScale = 1.3;
const float kSweep = 0.55;  // statetime units (about 0.37 s) for a card to sweep in

// A picture's first row is its top row, at t = 0; texCoord has t = 0 at the bottom.
vec4 pic(sampler2D s, vec2 uv)
{
    return texture2D(s, vec2(uv.x, 1.0 - uv.y));
}

// Bands run 0..10 and pin at 10 on loud passages: a soft knee keeps some
// headroom so loud parts still move.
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

mat2 rot(float a)
{
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

vec4 card(int i, vec2 uv)
{
    if (i <= 0)
        return pic(texture2, uv);
    if (i == 1)
        return pic(texture3, uv);
    if (i == 2)
        return pic(texture4, uv);
    if (i == 3)
        return pic(texture5, uv);
    if (i == 4)
        return pic(texture6, uv);
    if (i == 5)
        return pic(texture7, uv);
    return pic(texture8, uv);
}

void main()
{
    vec2 p = texCoord * resolution;  // pixels, y up, the same at any target size
    vec2 centre = vec2(960.0, 560.0);
    float t = time * 2.0;
    float st = max(statetime, 0.0);

    float beat = fract(st * 1.25);  // a beat is 0.8 units of statetime
    float low = level(fft.x);
    float mid = level(fft.y);
    float mid2 = level(fft.z);
    float high = level(fft.w);
    float kick = exp(-beat * 5.0) * (0.3 + 0.7 * low);

    // Moving neon: the tube layer flows sideways, the lattice drifts the other
    // way, and a slow diagonal band hands the screen from one to the other.
    vec2 q = p / 620.0;
    q += 0.045 * vec2(sin(q.y * 2.3 + t * 0.37), cos(q.x * 1.9 - t * 0.29));
    vec3 tubes = pic(texture0, q + vec2(t * 0.028 + absfft.y * 0.0004, 0.0)).rgb;
    vec2 q2 = rot(0.35) * (p - centre) / 540.0 + vec2(-t * 0.021, t * 0.009);
    vec3 lattice = pic(texture1, q2).rgb;
    float hand = smoothstep(-0.5, 0.5, sin((p.x + 0.6 * p.y) / 1920.0 * 3.2 - t * 0.23));
    vec3 bg = mix(tubes, lattice * (0.75 + 0.6 * mid2), hand);

    // Rings around the card, pushed outwards by the kick.
    float r = length(p - centre);
    vec2 q3 = (p - centre) / (720.0 * (1.0 + 0.05 * kick)) + 0.5;
    vec3 rings = pic(texture9, q3).rgb * smoothstep(760.0, 260.0, r);
    bg = bg * (0.42 + 0.35 * mid) + rings * (0.35 + 0.8 * kick);

    // Sparse glints on the hats.
    vec2 cell = floor(p / 24.0);
    float h = hash(cell);
    float twinkle = step(0.982, h) * (0.5 + 0.5 * sin(t * 6.0 + h * 60.0));
    float dotd = length(fract(p / 24.0) - 0.5) * 24.0;
    bg += mix(kCyan, kMagenta, fract(h * 7.0)) * twinkle * high * smoothstep(2.5, 0.5, dotd);

    // A dark glass band behind the cards keeps the text readable.
    float band = smoothstep(260.0, 150.0, abs(p.y - centre.y));
    vec3 col = mix(bg, kGround, band * 0.72);

    // Which card: one per state; the first state shows the title.
    int idx = int(clamp(float(state), 0.0, 6.0));
    float zoom = 1.0 + 0.012 * min(st, 4.0);
    vec2 size = kCardSize * kCardScale * zoom;
    vec2 uv = (p - centre) / size + 0.5;

    // The scan line sweeps from left to right; the new card lies behind it,
    // the previous one (if any) ahead of it.
    float sweep = smoothstep(0.0, 1.0, statetime / kSweep);
    float front = mix(centre.x - 0.56 * size.x, centre.x + 0.56 * size.x, sweep);
    bool newer = p.x < front;
    vec4 c = vec4(0.0);
    if (abs(p.y - centre.y) < 0.5 * size.y + 2.0 && (newer || state > 0)) {
        c = card(newer ? idx : idx - 1, uv);
        // A sheen crosses the letters once a bar.
        float sheenx = centre.x + (fract(st / 3.2) * 2.2 - 1.1) * size.x;
        float sheen = exp(-pow((p.x - sheenx + (p.y - centre.y) * 0.4) / 70.0, 2.0));
        c.rgb *= 0.92 + 0.25 * mid + 0.5 * sheen;
    }
    col = col * (1.0 - c.a) + c.rgb;

    // Reflection of the card on the glass, fading downwards.
    float mirrory = centre.y - 0.5 * size.y - 6.0;
    float below = mirrory - p.y;
    if (below > 0.0 && below < 170.0 && (newer || state > 0)) {
        vec2 pr = vec2(p.x + 3.0 * sin(p.y * 0.09 + t * 2.0), mirrory + below);
        vec2 uvr = (pr - centre) / size + 0.5;
        vec4 cr = card(newer ? idx : idx - 1, uvr);
        col += cr.rgb * 0.16 * smoothstep(170.0, 0.0, below) * vec3(0.7, 0.9, 1.0);
    }

    // The front itself: a thin hot line with a cyan halo, gone once the card has landed.
    float live = (1.0 - sweep) * step(0.0, statetime);
    float dx = abs(p.x - front);
    float inband = smoothstep(0.5 * size.y + 60.0, 0.5 * size.y - 20.0, abs(p.y - centre.y));
    col += (kCyan * exp(-dx / 22.0) * 0.9 + vec3(1.0) * exp(-dx / 2.5) * 0.8) * live * inband;

    // Dither so the soft gradients do not band in 8 bits.
    col += (hash(gl_FragCoord.xy) - hash(gl_FragCoord.yx + 17.0)) / 255.0;
    gl_FragColor = vec4(col, 1.0);
}

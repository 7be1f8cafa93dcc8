#version 120
// Credits: one card per state over slowly moving neon. The title card is up
// from the start; every later card is swept in over the previous one by a
// glowing scan line on its downbeat. The rings behind the cards breathe with
// the kick, the lattice with the chords, glints answer the hats, and the
// cards lie on dark glass that reflects them.
//
// The pictures carry fewer colours than channels and are read for the ones
// that differ. The cards are premultiplied and laid out alike: a cyan line
// (the role; on the title card the word itself) above a white line in a
// magenta glow (the name; on the title card a plain white line), and blue
// follows their alpha, so they are read for blue alone and coloured by row
// and level. The tubes' blue follows their green, the lattice is one
// magenta ramp and the rings' blue follows red and green: the tubes and
// rings are read for red and green, the lattice for blue.

uniform float time;          // the neon's flow and the glints' twinkle
uniform int state;           // which card: 0 the title, then one per state up to 6
uniform float statetime;     // the card's sweep on its downbeat, the zoom and the sheen
uniform vec3 absfft;         // the tubes' flow (middle band)
uniform vec4 fft;            // kick: the rings; chords: the neon and the lattice; hats: the glints
uniform sampler2D texture0;  // neon tubes (cyan), mirrored repeat
uniform sampler2D texture1;  // neon lattice (magenta), mirrored repeat
uniform sampler2D texture2;  // the cards, stacked top to bottom: title, code, music, graphics,
                             // direction, shaders, tools and support (256 rows each)
uniform sampler2D texture3;  // neon rings, one set round the centre, clamps to edge

const vec2 kCentre = vec2(960.0, 580.0);
const vec2 kCardSize = vec2(1024.0, 256.0) * 1.3;
const float kCards = 7.0;       // cards in the atlas
const float kCardRows = 256.0;  // rows of one card
const float kSweep = 0.4;               // statetime units for a card to sweep in (half a beat)
const mat2 kLatticeTurn = mat2(0.9394, 0.3429, -0.3429, 0.9394);  // 0.35 rad

// Where card sel's uv lies in the atlas. The card is held half a row inside
// its own rows, so that filtering never reaches its neighbours; its first
// and last rows are transparent, so held there it reads what a picture of
// its own clamped to a transparent border would, inside it and beyond.
// Across the card the atlas is clamped to its transparent border as before.
vec2 cardUV(vec2 uv, int sel)
{
    float v = clamp(uv.y, 0.5 / kCardRows, 1.0 - 0.5 / kCardRows);
    return vec2(uv.x, (kCards - 1.0 - float(sel) + v) / kCards);
}

void main()
{
    // The frame's units, y up: the pixels scaled to 1920x1080 (written so
    // that at 1920x1080 it is the pixels themselves, bit for bit).
    vec2 p = texCoord * resolution * (kFrame.y / resolution.y);
    float t = time * 2.0;
    float st = max(statetime, 0.0);
    vec4 band = level(fft);
    float mid = band.y;
    float mid2 = band.z;
    float high = band.w;
    // The breakdown has no beat to follow: the rings answer its own
    // accents, read from the beat clock (a state is a bar): the chord and
    // the lead's note on the downbeat, the ghost snare and the lead's
    // second note on the third beat, then the lead's pickups.
    float b = mod(st * 1.25, 4.0);
    float kick = 0.7 * hit(b) + hit(max(b - 2.0, 0.0)) + 0.4 * hit(max(b - 3.0, 0.0)) + 0.4 * hit(max(b - 3.5, 0.0));

    // Moving neon: the tubes flow sideways, the lattice drifts the other way,
    // and a slow diagonal band hands the screen from one to the other.
    vec2 q = p / 620.0;
    // The sway is a parabola per turn (within 0.06 of a sine, a pixel or
    // two here), cheaper than two sines on the software renderer.
    vec2 wt = fract(vec2(p.y * (2.3 / 620.0 / 6.2831853) + t * (0.37 / 6.2831853), p.x * (1.9 / 620.0 / 6.2831853) + (1.57 / 6.2831853) - t * (0.29 / 6.2831853))) - 0.5;
    q -= 0.045 * (8.0 * wt - 16.0 * wt * abs(wt));
    // Where one layer has the screen to itself the other reads a fixed
    // texel, which is cheap.
    float hand = smoothstep(0.2, 0.8, abs(fract((p.x + 0.6 * p.y) / 1920.0 * 0.5 - t * 0.037) - 0.5) * 2.0);
    vec2 uq = hand < 1.0 ? q + vec2(t * 0.028 + absfft.y * (0.0004 * kBandGain.y), 0.0) : vec2(0.5);
    vec2 ul = hand > 0.0 ? kLatticeTurn * (p - kCentre) / 540.0 + vec2(-t * 0.021, t * 0.009) : vec2(0.5);
    vec2 tg = pic(texture0, uq).rg;
    vec3 tubes = vec3(tg, min(tg.g + 0.08, 1.0));
    float lb = pic(texture1, ul).b;
    float lh = max(lb - 0.7, 0.0);
    vec3 lattice = vec3(max(1.085 * lb - 0.085, 0.0), 0.03 + 0.18 * lb + 6.0 * lh * lh, lb);
    // Each card lands on its bar's downbeat: it pops towards the viewer and
    // the rings flare, settling over half a beat; the pads swell the neon.
    float pop = state <= 0 ? 0.0 : hit(st * 1.25);
    vec3 bg = mix(tubes, lattice * (0.6 + 0.5 * mid2), hand) * (0.2 + 0.4 * mid + 0.15 * pop + 0.25 * kick);

    // Rings around the card, pushed outwards by the kick: one set, the
    // picture's, out to where they fade (its inscribed circle), so no ring
    // meets a copy of itself.
    vec2 fromc = p - kCentre;
    float ringFade = clamp(1.0 - dot(fromc, fromc) / (760.0 * 760.0), 0.0, 1.0);
    vec2 rg = pic(texture3, ringFade > 0.0 ? fromc / (1520.0 * (1.0 + 0.05 * kick)) + 0.5 : vec2(0.5)).rg;
    vec3 rings = vec3(rg, min(max(rg.r, rg.g) + 0.08, 1.0));
    bg += rings * ringFade * (0.15 + 1.2 * kick + 0.5 * pop);

    // Sparse glints on the hats.
    vec2 gq = p / 24.0;
    float h = hash(floor(gq));
    vec2 gd = (fract(gq) - 0.5) * 24.0;
    float twinkle = step(0.982, h) * abs(fract(t * 0.9 + h * 9.0) * 2.0 - 1.0);
    bg += mix(kCyan, kMagenta, fract(h * 7.0)) * twinkle * high * clamp(1.5 - length(gd), 0.0, 1.0);

    // Dark glass behind the cards keeps the text readable.
    float glass = smoothstep(280.0, 160.0, abs(p.y - kCentre.y + 60.0));
    vec3 col = mix(bg, kGround, glass * 0.85);

    // Which card: one per state, the title first.
    int idx = int(clamp(float(state), 0.0, 6.0));
    float zoom = 1.0 + 0.01 * min(st, 3.2) + 0.05 * pop;
    vec2 size = kCardSize * zoom;

    // The scan line sweeps left to right: the new card behind it, the
    // previous one ahead of it. The title needs no sweep: it is already up
    // while the scene dissolves in.
    float sweep = state <= 0 ? 1.0 : smoothstep(0.0, 1.0, statetime / kSweep);
    float front = kCentre.x + (sweep * 1.12 - 0.56) * size.x;
    int sel = p.x < front ? idx : idx - 1;

    // Below the glass line the coordinate is the mirror image, for the reflection.
    float mirrory = kCentre.y - 0.5 * size.y - 6.0;
    float below = mirrory - p.y;
    bool reflected = below > 0.0;
    vec2 pc = reflected ? vec2(p.x, mirrory + below) : p;
    vec2 uv = (pc - kCentre) / size + 0.5;
    // Away from the cards every read lands on one border texel, which is cheap.
    uv = abs(pc.y - kCentre.y) < 0.5 * size.y + 2.0 ? uv : vec2(-1.0);

    // One read, of the card shown here; where none is (right of the front
    // while the title is up) the read lands on the border too.
    float v = pic(texture2, sel >= 0 ? cardUV(uv, sel) : vec2(-1.0)).b;
    // Colour per unit of blue: the cyan line whitens at its core, the name
    // runs from its magenta glow to its white core.
    vec3 cyanrow = vec3(0.13 + 0.37 * v, 0.93, 1.0);
    vec3 namerow = mix(vec3(1.18, 0.2, 1.0), vec3(0.918, 0.988, 1.0), smoothstep(0.3, 0.9, v));
    vec3 hue = sel == 0 ? (uv.y > 0.4 ? cyanrow : vec3(0.96, 0.86, 1.02)) : (uv.y > 0.7 ? cyanrow : namerow);
    vec4 c = vec4(hue, max(hue.r, 1.0)) * v;

    // A sheen crosses the letters once a bar.
    float sheenx = kCentre.x + (fract(st / 3.2) * 2.2 - 1.1) * size.x;
    float sx = (p.x - sheenx + (p.y - kCentre.y) * 0.4) / 70.0;
    c.rgb *= 0.92 + 0.22 * mid + 0.5 / (1.0 + sx * sx);

    if (reflected)
        col += c.rgb * vec3(0.11, 0.14, 0.16) * clamp(1.0 - below / 170.0, 0.0, 1.0);
    else
        col = col * (1.0 - c.a) + c.rgb;

    // The front itself: a thin hot line in a cyan halo, gone once the card has landed.
    float live = 1.0 - sweep;
    float dx = abs(p.x - front);
    float inband = smoothstep(0.5 * size.y + 60.0, 0.5 * size.y - 20.0, abs(p.y - kCentre.y));
    col += (kCyan * 1.4 / (1.0 + dx / 12.0) + vec3(1.2) * clamp(2.0 - dx, 0.0, 1.0)) * sqrt(live) * inband;

    gl_FragColor = vec4(col + dither(), 1.0);
}

#version 120
// Scene 2: the title over the nebula: "MORVELT" with "PRESENTS" under it,
// then "THE LIFE OF A SONG", then the title. A point of light runs across
// each card and leaves the text behind it; the previous card fades as the
// next one is written. The title carries a magenta ghost of itself that
// swells on the kick.
//
// The pictures are premultiplied with alpha equal to their brightest
// channel, and each card is a white core in a glow of one hue: the cards,
// the dot and the ghost are read for one channel (the one that equals
// alpha) and coloured here, the title for three.

uniform sampler2D texture0;  // introbg.png: nebula, mirrored repeat
uniform sampler2D texture1;  // dot.png: soft grey light dot (clamps along s only)
uniform sampler2D texture2;  // introtext1.png: "MORVELT", cyan glow
uniform sampler2D texture3;  // introtext1b.png: "PRESENTS", magenta glow
uniform sampler2D texture4;  // introtext2.png: "THE LIFE OF A SONG", cyan glow
uniform sampler2D texture5;  // oskavtitle2.png: the title
uniform sampler2D texture6;  // oskavtitle2.png again, for its ghost
uniform float time;          // the nebula's drift and the ghost's pulse
uniform int state;           // the sections: 0 "MORVELT" and "THE LIFE OF A SONG", 1 the title, 2 the fill
uniform float statetime;     // the scene's own clock, with the states' starts
uniform vec4 fft;            // kick: the nebula, the cards' jump, the ghost and the dot; chords and snare: the text's glow; hats: the dot
uniform vec3 absfft;         // the nebula's drift (low band)

// Cards are 1024x256, the title 1536x384: both 4:1, drawn near their size.
const float kCardWidth = 0.95;
const float kTitleWidth = 1.42;
// Time the light takes to cross a card, in state time.
const float kSweep = 1.6;

// Where the card of width w (in screen heights) centred at height y has
// its picture at p. The pictures drawn this way are clear for a few texels
// along every edge, so reading with the coordinates clamped just inside
// cuts the copy out (and the repeats away) without testing where it is;
// outside it the reads run along the same edge texels, from the cache.
vec2 carduv(vec2 p, float y, float w)
{
    return clamp((p - vec2(0.0, y)) / vec2(w, w * 0.25) + 0.5, 0.002, 0.998);
}

// A card from one channel v that follows its alpha: a white core in a glow
// of one hue, the core taking over from the level `core` up.
vec4 glowing(float v, vec3 glow, float core)
{
    return vec4(v * mix(glow, vec3(0.918, 0.988, 1.0), smoothstep(core, 1.0, v)), v);
}

// Where the light is on a card of width w being written, t state-time units
// after it began.
float lightx(float w, float t)
{
    float s = clamp(t / kSweep, 0.0, 1.0);
    return mix(-0.62, 0.62, s * s * (3.0 - 2.0 * s)) * w;
}

// How much of the card at p the light at lx has written.
float written(vec2 p, float lx)
{
    return smoothstep(lx + 0.02, lx - 0.12, p.x);
}

void main()
{
    float aspect = resolution.x / resolution.y;
    vec2 p = (texCoord - 0.5) * vec2(aspect, 1.0);
    // The scene's own clock from its states (they begin 64 and 112 units in,
    // 12.8 and 22.4 in state time). Three sections: "MORVELT" with
    // "PRESENTS" under it, then "THE LIFE OF A SONG", then the title, which
    // the last state (the fill) drives harder.
    float sc = statetime + (state == 1 ? 12.8 : (state >= 2 ? 22.4 : 0.0));

    // The full beat: the kick on every beat, the snare on two and four,
    // from the clock; the bands add how hard the bar is playing.
    vec4 band = level(fft);
    float beats = sc * 1.25;
    float kick = 0.75 * hit(fract(beats)) + 0.25 * band.x;
    float mid = band.y;
    float snare = 0.7 * hit(mod(beats - 1.0, 2.0)) + 0.3 * band.z;
    float hats = band.w;
    float s0 = 1.0 - step(6.4, sc);               // first section
    float s1 = step(6.4, sc) - step(12.8, sc);    // second
    float s2 = step(12.8, sc);                    // the title
    float lt = sc - 6.4 * s1 - 12.8 * s2;         // time in the section
    float fill = state >= 2 ? 1.0 : 0.0;
    // The section before fades and lifts while the new one is written.
    float fade = 1.0 - smoothstep(0.0, 0.8, lt);
    vec2 lifted = p - vec2(0.0, 0.04 * lt);
    // Text that is held comes closer as it stands and jumps towards the
    // viewer on each kick, so the cards ride the beat as it arrives.
    p /= 1.0 + 0.006 * lt + 0.025 * kick * (s1 + s2);

    // Ground: the nebula drifting slowly, a little brighter on the kick.
    vec2 drift = vec2(time * 0.004 + absfft.x * (0.0002 * kBandGain.x), time * 0.002);
    vec3 col = pic(texture0, p * 0.6 + 0.5 + drift).rgb * (0.5 + 0.4 * kick + 0.2 * snare);
    col = max(col, kGround);

    // The light: on the first row, then the second row of the first
    // section, or on the section's one card.
    float second = s0 * step(2.4, lt);
    float w = mix(kCardWidth, kTitleWidth, s2);
    float lx1 = lightx(kCardWidth, lt);
    float lx2 = lightx(kCardWidth, lt - 2.4);
    float lx = s0 > 0.5 ? mix(lx1, lx2, second) : lightx(w, lt);
    float ly = s0 * mix(0.07, -0.085, second);
    float sweep = clamp((lt - 2.4 * second) / kSweep, 0.0, 1.0);
    float on = 1.0 - smoothstep(0.9, 1.0, sweep);

    // The cards, each read once, in the order they come.
    // "MORVELT" and "THE LIFE OF A SONG" glow cyan, "PRESENTS" magenta.
    float v0 = pic(texture2, carduv(s1 > 0.5 ? lifted : p, 0.07, kCardWidth)).b;
    float v1 = pic(texture3, carduv(s1 > 0.5 ? lifted : p, -0.085, kCardWidth)).r;
    float v2 = pic(texture4, carduv(s2 > 0.5 ? lifted : p, 0.0, kCardWidth)).b;
    vec4 c0 = glowing(v0, kCyan, 0.5) * (s0 * written(p, lx1) + s1 * fade);
    vec4 c1 = glowing(v1, kMagenta, 0.3) * (s0 * written(p, lx2) + s1 * fade);
    vec4 c2 = glowing(v2, kCyan, 0.4) * (s1 * written(p, lx) + s2 * fade);
    vec3 t3 = pic(texture5, carduv(p, 0.0, kTitleWidth)).rgb;
    vec4 c3 = vec4(t3, max(max(t3.r, t3.g), t3.b)) * (s2 * written(p, lx));

    // Freshly written text glows, then settles.
    float fresh = max(1.0 - max(lx - p.x, 0.0) * 4.0, 0.0) * (1.0 - sweep * 0.6) * on;
    float glow = 0.85 + 0.2 * mid + 0.35 * snare + 0.8 * fresh * max(1.0 - abs(p.y - ly) * 6.0, 0.0);
    vec3 tint = mix(vec3(1.0), kCyan, 0.25);
    col = col * (1.0 - c0.a) + c0.rgb * tint * glow;
    col = col * (1.0 - c1.a) + c1.rgb * tint * glow;
    col = col * (1.0 - c2.a) + c2.rgb * tint * glow;

    // The title's ghost: a larger, magenta copy that swells with the kick,
    // further in the fill.
    float swell = 1.0 + (0.03 + 0.05 * fill) * kick + 0.02 * abs(fract(time * 0.3) * 2.0 - 1.0);
    float ghost = pic(texture6, carduv(p / swell, 0.0, kTitleWidth)).b * (s2 * written(p, lx));
    col += kMagenta * vec3(0.8, 1.0, 1.0) * (ghost * (0.25 + 0.45 * kick + 0.3 * fill));
    col = col * (1.0 - c3.a) + c3.rgb * (glow + 0.3 * fill * kick);

    // The light itself: the dot, hot at its core, flickering with the hats.
    // Its picture repeats along t, so everything outside one copy is cut.
    float size = 0.34 * (1.0 + 0.15 * kick) * (1.0 - 0.5 * smoothstep(0.85, 1.0, sweep));
    vec4 light = vec4(pic(texture1, clamp((p - vec2(lx, ly)) / size + 0.5, 0.008, 0.992)).g);
    col += light.rgb * mix(kCyan, vec3(1.0), light.a * light.a) * on * (0.9 + 0.6 * hats);
    // A thin horizontal streak through the light.
    float across = max(1.0 - abs(p.y - ly) * 120.0, 0.0) * max(1.0 - abs(p.x - lx) * 3.0, 0.0);
    col += kCyan * across * across * on * 0.5;

    gl_FragColor = vec4(col + dither(), 1.0);
}

#version 120
// Scene 2: the title. One card a state over the nebula: "MORVELT",
// "PRESENTS", "THE LIFE OF A SONG", then the title. A point of light runs
// across each card and leaves the text behind it; the previous card fades
// as the next one is written. The title carries a ghost of itself that
// swells on the kick.

uniform sampler2D texture0;  // introbg.png: nebula, mirrored repeat
uniform sampler2D texture1;  // dot.png: soft light dot (clamps along s only)
uniform sampler2D texture2;  // introtext1.png: "MORVELT"
uniform sampler2D texture3;  // introtext1b.png: "PRESENTS"
uniform sampler2D texture4;  // introtext2.png: "THE LIFE OF A SONG"
uniform sampler2D texture5;  // oskavtitle2.png: the title
uniform sampler2D texture6;  // oskavtitle2.png again, for its ghost
uniform float time;
uniform int state;
uniform float statetime;
uniform vec4 fft;
uniform vec3 absfft;
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 GROUND0 = vec3(0.020, 0.027, 0.059);
const vec3 CYAN = vec3(0.125, 0.910, 1.000);
const vec3 MAGENTA = vec3(1.000, 0.169, 0.839);
// Cards are 1024x256, the title 1536x384: both 4:1, drawn near their size.
const float CARD_WIDTH = 0.95;
const float TITLE_WIDTH = 1.42;
// Time the light takes to cross a card, in state time.
const float SWEEP = 1.6;

vec4 picture(sampler2D t, vec2 uv)
{
    return texture2D(t, vec2(uv.x, 1.0 - uv.y));
}

float level(float band)
{
    return 1.0 - exp(-0.3 * band);
}

float dither()
{
    return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
}

float cardwidth(int card)
{
    return card >= 3 ? TITLE_WIDTH : CARD_WIDTH;
}

// Card n (0..3) at screen point p, centred, with its drift.
vec4 card(int n, vec2 p)
{
    vec2 uv = p / vec2(cardwidth(n), cardwidth(n) * 0.25) + 0.5;
    if (n <= 0)
        return picture(texture2, uv);
    if (n == 1)
        return picture(texture3, uv);
    if (n == 2)
        return picture(texture4, uv);
    return picture(texture5, uv);
}

void main()
{
    float aspect = resolution.x / resolution.y;
    vec2 p = (texCoord - 0.5) * vec2(aspect, 1.0);
    float kick = level(fft.x);
    float mid = level(fft.y);
    float hats = level(fft.w);
    int n = state < 0 ? 0 : (state > 3 ? 3 : state);
    float t = statetime;

    // Ground: the nebula turning slowly, a little brighter on the kick.
    float a = time * 0.02 + absfft.x * 0.0004;
    vec2 bp = mat2(cos(a), sin(a), -sin(a), cos(a)) * p;
    vec3 col = picture(texture0, bp * (0.62 - 0.02 * sin(time * 0.3)) + 0.5).rgb * (0.55 + 0.15 * kick);
    col = max(col, GROUND0);

    // The light crosses the current card from left to right; the text is
    // there wherever it has passed.
    float w = cardwidth(n);
    float sweep = clamp(t / SWEEP, 0.0, 1.0);
    float lx = mix(-0.62 * w, 0.62 * w, sweep * sweep * (3.0 - 2.0 * sweep));
    float written = smoothstep(lx + 0.02, lx - 0.12, p.x);
    vec4 cur = card(n, p) * written;
    // Freshly written text glows, then settles.
    float fresh = exp(-max(lx - p.x, 0.0) * 5.0) * (1.0 - sweep * 0.6);
    vec3 tint = n >= 3 ? vec3(1.0) : mix(vec3(1.0), CYAN, 0.25);
    vec3 text = cur.rgb * tint * (0.9 + 0.25 * mid + 0.8 * fresh);

    // The card before fades out while the new one is written.
    if (n > 0 && t < 0.8) {
        vec4 prev = card(n - 1, p + vec2(0.0, 0.04 * t)) * (1.0 - smoothstep(0.0, 0.8, t));
        col = col * (1.0 - prev.a) + prev.rgb;
    }

    // The title's ghost: a larger, magenta copy that swells with the kick.
    if (n >= 3) {
        float swell = 1.0 + 0.03 * kick + 0.02 * sin(time * 2.0);
        vec2 guv = p / vec2(TITLE_WIDTH * swell, TITLE_WIDTH * swell * 0.25) + 0.5;
        vec4 ghost = picture(texture6, guv);
        col += ghost.rgb * MAGENTA * (0.25 + 0.45 * kick) * written;
    }

    col = col * (1.0 - cur.a) + text;

    // The light itself: the dot, hot at its core, flickering with the hats.
    // Its picture repeats along t, so everything outside one copy is cut.
    float size = 0.34 * (1.0 + 0.15 * kick) * (1.0 - 0.5 * smoothstep(0.85, 1.0, sweep));
    vec2 duv = (p - vec2(lx, 0.0)) / size + 0.5;
    float inside = step(0.0, duv.y) * step(duv.y, 1.0);
    vec4 light = picture(texture1, duv) * inside;
    float on = 1.0 - smoothstep(0.9, 1.0, sweep);
    col += light.rgb * mix(CYAN, vec3(1.0), light.a * light.a) * on * (0.9 + 0.6 * hats);
    // A thin horizontal streak through the light.
    col += CYAN * exp(-abs(p.y) * 160.0) * exp(-abs(p.x - lx) * 6.0) * on * 0.5;

    gl_FragColor = vec4(col + dither() / 255.0, 1.0);
}

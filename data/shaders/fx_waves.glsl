#version 120
// Scene 4: sound waves on a scope, over the amplifier. The scope draws the
// bands as waves (one trace at first, three once the drop has landed), the
// amplifier's VU needle follows the kick, and its three icons pulse in
// their sockets: the heart with the kick, the headphones with the chords,
// the chip with the hats. The camera starts on the scope and pulls back.

uniform sampler2D texture0;  // amp_chip.png (repeats)
uniform sampler2D texture1;  // amp_heart.png (repeats)
uniform sampler2D texture2;  // amp_headphones.png (repeats)
uniform sampler2D texture3;  // bramel1b.png: amplifier front panel
uniform sampler2D texture4;  // scopeoverlay.png: graticule and glass
uniform float time;
uniform int state;
uniform float statetime;
uniform vec4 fft;
uniform vec3 spectrum;
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 GROUND0 = vec3(0.020, 0.027, 0.059);
const vec3 GROUND1 = vec3(0.043, 0.078, 0.188);
const vec3 CYAN = vec3(0.125, 0.910, 1.000);
const vec3 MAGENTA = vec3(1.000, 0.169, 0.839);
const vec3 AMBER = vec3(1.000, 0.690, 0.251);
const vec3 PHOSPHOR = vec3(0.35, 1.0, 0.85);
const float TAU = 6.2831853;
// Layout in screen pixels (y up): the scope (1280x720 at its size) above,
// the panel (1024x512) below it.
const vec2 SCOPE_TOPLEFT = vec2(320.0, 1075.0);
const vec2 PANEL_TOPLEFT = vec2(448.0, 450.0);

vec4 picture(sampler2D t, vec2 uv)
{
    return texture2D(t, vec2(uv.x, 1.0 - uv.y));
}

// The icons repeat: only the copy in [0, 1] is drawn.
vec4 icon(sampler2D t, vec2 uv)
{
    vec2 inside = step(vec2(0.0), uv) * step(uv, vec2(1.0));
    return picture(t, uv) * inside.x * inside.y;
}

float level(float band)
{
    return 1.0 - exp(-0.3 * band);
}

float dither()
{
    return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
}

// Signed distance to a rounded rectangle of half size b, corner radius r.
float roundrect(vec2 p, vec2 b, float r)
{
    vec2 d = abs(p) - b + r;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
}

// Light of one trace y = a*sin(f*u + ph) at scope pixel height y (both in
// pixels from the centre line), with its slope for an even line width.
vec3 trace(float u, float y, float a, float f, float ph, vec3 tint)
{
    float env = sin(u * 3.14159);
    float w = a * env * sin(f * u + ph);
    float dw = a * (3.14159 * cos(u * 3.14159) * sin(f * u + ph) + env * f * cos(f * u + ph)) / 1120.0;
    float d = abs(y - w) / sqrt(1.0 + dw * dw);
    float core = clamp(2.0 - d, 0.0, 1.0);
    return tint * (core * 1.2 + exp(-d * 0.35) * 0.35 + exp(-d * 0.06) * 0.12);
}

void main()
{
    float st = float(state);
    float stage = clamp(st - 1.0 + clamp(statetime * 2.5, 0.0, 1.0), 0.0, 3.0);
    float kick = level(fft.x);
    float mid = level(fft.y);
    float mid2 = level(fft.z);
    float hats = level(fft.w);

    // Screen pixels, 1920x1080 whatever the target. The camera starts close
    // on the scope and pulls back to the whole set over the first state.
    vec2 s = texCoord * vec2(1920.0, 1080.0);
    float back = smoothstep(0.0, 1.0, stage);
    vec2 focus = mix(vec2(960.0, 715.0), vec2(960.0, 540.0), back);
    float zoom = mix(1.3, 1.0, back) * (1.0 + 0.004 * kick);
    s = focus + (s - vec2(960.0, 540.0)) / zoom;
    float px = 1.0 / zoom;

    // Ground: a dark blue studio wall, lit by the scope.
    vec2 c = texCoord - vec2(0.5, 0.6);
    vec3 col = mix(GROUND1, GROUND0, smoothstep(0.0, 0.8, length(c * vec2(1.6, 1.0))));

    // The scope. Its screen in scope pixels is (80, 60)..(1200, 660), centre
    // line 360; the traces live inside it.
    vec2 sp = vec2(s.x - SCOPE_TOPLEFT.x, SCOPE_TOPLEFT.y - s.y);  // from its top-left, down
    float screen = roundrect(sp - vec2(640.0, 360.0), vec2(560.0, 300.0), 24.0);
    col += CYAN * 0.08 * (0.3 + kick) * exp(-max(screen, 0.0) * 0.01);
    vec4 scope = picture(texture4, vec2(sp.x / 1280.0, 1.0 - sp.y / 720.0));
    col = col * (1.0 - scope.a) + scope.rgb;

    float u = (sp.x - 80.0) / 1120.0;
    float y = 360.0 - sp.y;
    float ph = time * 5.0;
    vec3 waves = trace(u, y, 40.0 + 200.0 * kick, TAU * 2.0, -ph, PHOSPHOR);
    float two = smoothstep(0.0, 1.0, stage);
    float three = smoothstep(1.0, 2.0, stage);
    if (two > 0.0)
        waves += two * trace(u, y - 6.0, 20.0 + 150.0 * mid, TAU * 5.0, ph * 1.3 + 1.0, MAGENTA);
    if (three > 0.0)
        waves += three * trace(u, y + 4.0, 10.0 + 90.0 * max(hats, mid2), TAU * 13.0, -ph * 2.1, CYAN);
    // Spectrum bars along the bottom of the screen from the third state on.
    float bars = smoothstep(2.0, 3.0, stage);
    if (bars > 0.0) {
        float slot = floor(u * 3.0);
        float v = slot < 1.0 ? spectrum.x : (slot < 2.0 ? spectrum.y : spectrum.z);
        float h = 240.0 * level(v);
        float inbar = step(0.08, fract(u * 3.0)) * step(fract(u * 3.0), 0.92);
        float bar = inbar * step(-300.0, y) * clamp((h - 300.0 - y) / px + 0.5, 0.0, 1.0);
        waves += bar * mix(CYAN, MAGENTA, slot * 0.5) * 0.25 * bars;
    }
    float glass = clamp(0.5 - screen / px, 0.0, 1.0);
    col += waves * glass;

    // The amplifier's panel, with its VU needle and the icons.
    vec2 pp = vec2(s.x - PANEL_TOPLEFT.x, PANEL_TOPLEFT.y - s.y);  // panel pixels, down
    vec4 panel = picture(texture3, vec2(pp.x / 1024.0, 1.0 - pp.y / 512.0));
    col = col * (1.0 - panel.a) + panel.rgb;

    // VU needle: pivot below the window, swinging with the kick.
    vec2 pivot = vec2(210.0, 400.0);
    float swing = radians(mix(-42.0, 42.0, clamp(0.1 + 0.85 * kick, 0.0, 1.0)));
    vec2 nd = vec2(sin(swing), -cos(swing));
    vec2 rel = pp - pivot;
    float t = clamp(dot(rel, nd), 0.0, 230.0);
    float needle = length(rel - nd * t) - 2.0;
    float window = step(60.0, pp.x) * step(pp.x, 360.0) * step(150.0, pp.y) * step(pp.y, 360.0);
    col = mix(col, AMBER * 1.2, clamp(0.5 - needle / px, 0.0, 1.0) * window);
    col += AMBER * 0.25 * exp(-max(needle, 0.0) * 0.15) * window * (0.4 + kick);

    // Icons: one socket per 160 panel pixels at x = 520, 680, 840, y = 190.
    float slot = clamp(floor((pp.x - 440.0) / 160.0), 0.0, 2.0);
    vec2 socket = vec2(520.0 + 160.0 * slot, 190.0);
    float pulse = slot < 0.5 ? hats : (slot < 1.5 ? kick : mid);
    float size = 175.0 * (1.0 + 0.12 * pulse);
    vec2 iuv = (pp - socket) / size * vec2(1.0, -1.0) + 0.5;
    vec4 ic;
    if (slot < 0.5)
        ic = icon(texture0, iuv);
    else if (slot < 1.5)
        ic = icon(texture1, iuv);
    else
        ic = icon(texture2, iuv);
    float bright = 0.7 + 0.9 * pulse;
    col = col * (1.0 - ic.a) + ic.rgb * bright;
    col += ic.rgb * exp(-length(pp - socket) * 0.02) * 0.4 * pulse;

    gl_FragColor = vec4(col + dither() / 255.0, 1.0);
}

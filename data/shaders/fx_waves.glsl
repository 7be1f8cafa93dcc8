#version 120
// Scene 4: sound waves on a scope, over the amplifier. The scope draws the
// bands as waves (both traces from the drop's first beat), the
// amplifier's VU needle follows the kick, and its three icons pulse in
// their sockets: the heart with the kick, the headphones with the chords,
// the chip with the hats. The camera starts on the scope and pulls back
// during the first state.

uniform sampler2D texture0;  // amp_chip.png: icon, premultiplied, repeats
uniform sampler2D texture1;  // amp_heart.png: icon, premultiplied, repeats
uniform sampler2D texture2;  // amp_headphones.png: icon, premultiplied, repeats
uniform sampler2D texture3;  // bramel1b.png: amplifier front panel
uniform sampler2D texture4;  // scopeoverlay.png: graticule and glass
uniform float time;          // the traces' phase
uniform int state;           // 0 the two traces, 1 the level bars join, 2 the hats' ripple
uniform float statetime;     // the pull-back in the first state, then each state's ease
uniform vec4 fft;            // all four bands: the traces, the bars, the needle and the icons

const vec3 kPhosphor = vec3(0.35, 1.0, 0.85);
const float kTau = 6.2831853;
// Layout in screen pixels (y up): the scope (1280x720 at its size) above,
// the panel (1024x512) below it.
const vec2 kScopeTopLeft = vec2(320.0, 1075.0);
const vec2 kPanelTopLeft = vec2(448.0, 450.0);

// Only the copy in [0, 1] of a picture is drawn (the icons repeat). These
// pictures are clear for a few texels along every edge, so reading with the
// coordinates clamped inset texels inside cuts the copy out without testing
// where it is; outside it the reads run along the same edge texels, from
// the cache.
vec4 only(sampler2D t, vec2 uv, float inset)
{
    return pic(t, clamp(uv, inset, 1.0 - inset));
}

// Signed distance to a rounded rectangle of half size b, corner radius r.
float roundrect(vec2 p, vec2 b, float r)
{
    vec2 d = abs(p) - b + r;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
}

// sin and cos of x (radians) from a parabola with one correction step:
// within 0.001 of the true values.
vec2 sincos(float x)
{
    vec2 t = vec2(x, x + 1.5707963) * (1.0 / kTau);
    t -= floor(t + 0.5);                    // -0.5 .. 0.5 of a turn
    vec2 y = 8.0 * t - 16.0 * t * abs(t);   // parabola through the extremes
    return y + 0.225 * (y * abs(y) - y);
}

// Light of one trace y = a * env(u) * sin(f * u + ph) at scope pixel height
// y (pixels from the centre line). env and denv are the envelope and its
// slope; the slope of the trace keeps the line's width even.
vec3 trace(float u, float y, float env, float denv, float a, float f, float ph, vec3 tint)
{
    vec2 sc = sincos(f * u + ph);
    float w = sc.x;
    float dw = a * (denv * w + env * f * sc.y) / 1120.0;
    w *= a * env;
    float d = abs(y - w) * inversesqrt(1.0 + dw * dw);
    float core = clamp(2.0 - d, 0.0, 1.0);
    float near = d * 0.2;
    return tint * (core * 1.2 + 0.4 / (1.0 + near * near));
}

void main()
{
    float st = float(state);
    float stage = clamp(st - 1.0 + clamp(statetime * 2.5, 0.0, 1.0), 0.0, 3.0);
    // The drop's beat from the beat clock (its states start on bars 0, 4
    // and 7): the kick on every beat, snare and clap on two and four, the
    // hats' sixteenths; the bands add how hard the bar plays.
    float beats = ((state <= 0 ? 0.0 : state == 1 ? 4.0 : 7.0) + statetime * (1.0 / 3.2)) * 4.0;
    vec4 band = level(fft);
    float kick = 0.7 * hit(fract(beats)) + 0.3 * band.x;
    float snare = hit(mod(beats - 1.0, 2.0));
    float sixteenth = hit(fract(beats * 4.0) * 0.25);
    float stab = stabs(beats);
    float mid = band.y;
    float mid2 = band.z;
    float hats = band.w;

    // Screen pixels, 1920x1080 whatever the target. The camera starts close
    // on the scope and pulls back to the whole set over the first state.
    vec2 s = texCoord * vec2(1920.0, 1080.0);
    float back = state >= 1 ? 1.0 : smoothstep(3.0, 9.0, statetime);
    vec2 focus = mix(vec2(960.0, 715.0), vec2(960.0, 540.0), back);
    float zoom = mix(1.3, 1.0, back) * (1.0 + 0.02 * kick);
    s = focus + (s - vec2(960.0, 540.0)) / zoom;
    float px = 1.0 / zoom;

    // Ground: a dark blue studio wall, lit by the scope.
    vec2 c = texCoord - vec2(0.5, 0.6);
    vec3 col = mix(kGroundBlue, kGround, smoothstep(0.0, 0.8, length(c * vec2(1.6, 1.0))));

    // The scope. Its screen in scope pixels is (80, 60)..(1200, 660), centre
    // line 360; the traces live inside it.
    vec2 sp = vec2(s.x - kScopeTopLeft.x, kScopeTopLeft.y - s.y);  // from its top-left, down
    float screen = roundrect(sp - vec2(640.0, 360.0), vec2(560.0, 300.0), 24.0);
    col += kCyan * (0.03 + 0.12 * kick + 0.08 * snare) / (1.0 + max(screen, 0.0) * 0.01);
    vec4 scope = pic(texture4, vec2(sp.x / 1280.0, 1.0 - sp.y / 720.0));
    col = col * (1.0 - scope.a) + scope.rgb;

    float u = (sp.x - 80.0) / 1120.0;
    float y = 360.0 - sp.y;
    float ph = time * 5.0;
    // Envelope: a parabola through the screen's two ends, and its slope.
    float env = 4.0 * u * (1.0 - u);
    float denv = 4.0 - 8.0 * u;
    vec3 waves = trace(u, y, env, denv, 40.0 + 200.0 * kick, kTau * 2.0, -ph, kPhosphor);
    // The second trace (the chords, magenta) plays from the start, and
    // turns into the hats' fast cyan ripple in the fill.
    float three = smoothstep(1.0, 2.0, stage);
    float a2 = mix(20.0 + 60.0 * mid + 130.0 * stab, 10.0 + 90.0 * max(hats, mid2), three);
    float f2 = mix(kTau * 5.0, kTau * 13.0, three);
    vec3 c2 = mix(kMagenta, kCyan, three);
    waves += trace(u, y - 6.0, env, denv, a2, f2, ph * mix(1.3, -2.1, three) + 1.0, c2);
    // Level bars along the floor of the screen from the second state on:
    // the four bands, each a thin column with a bright cap.
    float bars = smoothstep(0.0, 1.0, stage);
    {
        float slot = floor(u * 4.0);
        vec4 pick = vec4(equal(vec4(slot), vec4(0.0, 1.0, 2.0, 3.0)));
        float h = 220.0 * dot(band, pick);
        float x = fract(u * 4.0);
        float column = clamp(0.5 - (abs(x - 0.5) * 280.0 - 14.0) / px, 0.0, 1.0);
        float top = h - 300.0;
        float body = column * step(-300.0, y) * clamp((top - y) / px + 0.5, 0.0, 1.0);
        float cap = column * clamp(2.0 - abs(y - top) / px, 0.0, 1.0);
        vec3 tint = mix(kCyan, kMagenta, slot / 3.0);
        waves += tint * (body * 0.12 + cap * 0.9) * bars;
    }
    float glass = clamp(0.5 - screen / px, 0.0, 1.0);
    col += waves * glass * (0.85 + 0.4 * snare + 0.2 * sixteenth);

    // The amplifier's panel, with its VU needle and the icons.
    vec2 pp = vec2(s.x - kPanelTopLeft.x, kPanelTopLeft.y - s.y);  // panel pixels, down
    vec4 panel = only(texture3, vec2(pp.x / 1024.0, 1.0 - pp.y / 512.0), 0.004);
    col = col * (1.0 - panel.a) + panel.rgb;

    // VU needle: pivot at the foot of the window, swinging with the kick.
    // The window's face is dimmed under the scale so only this needle reads.
    vec2 pivot = vec2(210.0, 350.0);
    vec2 nd = vec2(mix(-0.9, 0.9, clamp(0.1 + 0.85 * kick, 0.0, 1.0)), -1.0);
    nd *= inversesqrt(dot(nd, nd));
    vec2 rel = pp - pivot;
    float t = clamp(dot(rel, nd), 0.0, 128.0);
    float needle = length(rel - nd * t) - 2.0;
    // The window is 60..360 across and 150..360 down; the face dims, the
    // needle lies over it and glows, weighed as scalars and coloured once.
    float window = step(max(abs(rel.x) - 150.0, abs(rel.y + 95.0) - 105.0), 0.0);
    float dim = 1.0 - 0.75 * window * smoothstep(124.0, 116.0, length(rel)) * step(rel.y, 0.0);
    float onNeedle = clamp(0.5 - needle / px, 0.0, 1.0) * window;
    float glow = 0.25 / (1.0 + max(needle, 0.0) * 0.3) * window * (0.4 + kick);
    col = col * (dim - dim * onNeedle) + kAmber * (1.2 * onNeedle + glow);

    // Icons in their sockets at x = 520, 680, 840, y = 190 (panel pixels),
    // each a little larger than its socket and swelling with its band (the
    // icon fills about 0.59 of its picture, whose glow ends inside a circle).
    vec3 pulse = vec3(0.5 * hats + 0.5 * sixteenth, kick, 0.4 * mid + 0.6 * stab);
    vec3 size = 233.0 * (1.0 + 0.12 * pulse);
    vec2 rel0 = pp - vec2(520.0, 190.0);
    vec2 rel1 = pp - vec2(680.0, 190.0);
    vec2 rel2 = pp - vec2(840.0, 190.0);
    vec4 chip = only(texture0, rel0 / size.x * vec2(1.0, -1.0) + 0.5, 0.008);
    vec4 heart = only(texture1, rel1 / size.y * vec2(1.0, -1.0) + 0.5, 0.008);
    vec4 phones = only(texture2, rel2 / size.z * vec2(1.0, -1.0) + 0.5, 0.008);
    vec3 bright = 0.7 + 1.3 * pulse;
    col = col * (1.0 - chip.a) + chip.rgb * bright.x;
    col = col * (1.0 - heart.a) + heart.rgb * bright.y;
    col = col * (1.0 - phones.a) + phones.rgb * bright.z;

    gl_FragColor = vec4(col + dither(), 1.0);
}

#version 120
// The outro: the group's emblem rises over the closing horizon, the wordmark
// and its thanks follow on the next state, sparks drift up from the glow,
// and the last state fades everything to black by the end of the show.

uniform float time;          // the rays' turn and the sparks' rise
uniform int state;           // 0 the emblem, 1 the wordmark and thanks, 2 the fade to black
uniform float statetime;     // each state's entrance, the beat the emblem ticks on, the fade
uniform vec4 fft;            // kick: the emblem; chords: rays, horizon and wordmark; hats: the sparks
uniform sampler2D texture0;  // wordmark and thanks, premultiplied
uniform sampler2D texture1;  // emblem, premultiplied
uniform sampler2D texture2;  // closing background

const vec2 kEmblemCentre = vec2(960.0, 735.0);
const float kEmblemScale = 0.86;
// The wordmark stands on the dark ground under the horizon (y = 440), its
// caps' top 100 pixels below it, so that no glow line runs through the text.
const vec2 kWordCentre = vec2(960.0, 272.0);
const float kFadeOut = 3.0;  // statetime units of the last state's fade to black (it lasts 3.2)
const int kLastState = 2;

// sin x (radians) from a parabola with one correction step, within 0.001.
float wave(float x)
{
    float t = x * 0.15915494;
    t -= floor(t + 0.5);                  // -0.5 .. 0.5 of a turn
    float y = 8.0 * t - 16.0 * t * abs(t);
    return y + 0.225 * (y * abs(y) - y);
}

void main()
{
    vec2 p = texCoord * kFrame;
    float t = time * 2.0;
    float st = max(statetime, 0.0);
    float beat = fract(st * 1.25);
    vec4 band = level(fft);
    float low = band.x;
    float mid = band.y;
    float high = band.w;
    float tick = hit(beat);  // the clock's tick is back, sharp and short
    // The shaker's off-beat sixteenths until the last bar (the states start
    // on bars 0, 1 and 3): the sparks and the horizon breathe with them.
    float shake = step(float(state), 1.5) * hit(fract(st * 1.25 - 0.5));

    // How far the show has come: the emblem in the first state, the
    // wordmark from the second, the fade in the last.
    float emblemIn = state <= 0 ? smoothstep(0.0, 2.4, statetime) : 1.0;
    float wordIn = state >= 1 ? smoothstep(0.0, 1.8, st) : 0.0;
    float fade = state >= kLastState ? 1.0 - smoothstep(0.0, kFadeOut, st) : 1.0;

    // The closing horizon, with slow rays turning from its centre. The
    // picture repeats, so keep off its far edges.
    vec2 ub = clamp(texCoord, vec2(0.5 / 960.0, 0.5 / 540.0), vec2(1.0 - 0.5 / 960.0, 1.0 - 0.5 / 540.0));
    vec3 col = pic(texture2, ub).rgb * (0.9 + 0.15 * shake + 0.1 * tick);
    // Rays: the direction from the centre against a slowly turning fan
    // (fourteen blades from a cosine of the direction's angle, without atan).
    vec2 fromc = p - vec2(960.0, 440.0);
    float len = length(fromc) + 1.0;
    vec2 dir = fromc / len;
    vec2 turn = vec2(wave(t * 0.03 + 1.5707963), wave(t * 0.03));
    float c = dot(dir, turn);
    float c2 = 2.0 * c * c - 1.0;          // cos 2a
    float c4 = 2.0 * c2 * c2 - 1.0;        // cos 4a
    float c8 = 2.0 * c4 * c4 - 1.0;        // cos 8a
    float c16 = 2.0 * c8 * c8 - 1.0;       // cos 16a
    float blade = 0.5 + 0.5 * c16;
    blade *= blade;
    blade *= blade;
    float rays = blade / (1.0 + len / 500.0) * step(0.0, fromc.y) * (0.04 + 0.07 * mid);
    float horizon = 1.0 / (1.0 + abs(p.y - 440.0) / 30.0) * (0.08 + 0.2 * mid + 0.12 * shake);

    // Sparks rising from the horizon glow.
    vec2 sq = vec2(p.x / 70.0, (p.y - 440.0) / 70.0 - t * 0.5);
    float sh = hash(floor(sq));
    vec2 spos = fract(vec2(sh * 13.7, sh * 71.3)) * 0.8 + 0.1;
    float sd = length(fract(sq) - spos) * 70.0;
    float rise = step(0.0, p.y - 440.0) / (1.0 + (p.y - 440.0) / 250.0);
    float spark = step(0.88, sh) * clamp(2.0 - sd, 0.0, 1.0) * rise * (0.3 + 0.5 * high + 1.0 * shake);
    float sparkHue = fract(sh * 13.0);

    // Rays, horizon and sparks all run between magenta and cyan: their
    // weights are summed first, since the renderer works channel by channel.
    float toCyan = rays * (0.5 + 0.5 * dir.x) + horizon * texCoord.x + spark * (1.0 - sparkHue);
    float toMagenta = rays + horizon + spark - toCyan;

    // The emblem, growing into place and ticking with the beat.
    float scale = kEmblemScale * (0.9 + 0.1 * emblemIn) * (1.0 + 0.012 * tick);
    vec2 ue = (p - kEmblemCentre) / (512.0 * scale) + 0.5;
    // The picture repeats: keep to one copy.
    float insideE = step(abs(ue.x - 0.5), 0.5) * step(abs(ue.y - 0.5), 0.5);
    vec4 e = pic(texture1, insideE > 0.0 ? ue : vec2(0.5));  // one texel outside: cheap
    float eIn = insideE * emblemIn;
    // A light runs round the ring while it appears.
    vec2 de = normalize(ue - 0.5 + 1e-5);
    float a = emblemIn * 9.0;
    float run = max(dot(de, vec2(wave(a), wave(a + 1.5707963))), 0.0);
    run *= run;
    run *= run;
    run *= run * (1.0 - emblemIn) * step(0.001, emblemIn);

    // The wordmark and the thanks, rising a little as they appear.
    vec2 uw = (p - kWordCentre - vec2(0.0, 24.0 * (1.0 - wordIn))) / vec2(1024.0, 512.0) + 0.5;
    float insideW = step(abs(uw.x - 0.5), 0.5) * step(abs(uw.y - 0.5), 0.5);
    vec4 w = pic(texture0, insideW > 0.0 ? uw : vec2(0.5));
    float wIn = insideW * wordIn;

    // Ground and glows under the emblem, the emblem with its running light,
    // then the wordmark.
    float ea = e.a * eIn;
    col = col * (1.0 - ea) + kCyan * (toCyan * (1.0 - ea) + run * ea * 2.0) + kMagenta * (toMagenta * (1.0 - ea))
        + e.rgb * (eIn * (0.85 + 0.2 * tick + 0.15 * low));
    // Both lines are kept near the glow pass's threshold: its taps copy
    // whatever stands far above it a few pixels off, and thin letters on the
    // dark ground then look doubled. The thanks (below v = 0.3) stays close
    // to it.
    float wGain = uw.y < 0.3 ? 0.62 : 0.8 + 0.1 * mid;
    col = col * (1.0 - w.a * wIn) + w.rgb * (wIn * wGain);

    // The dither fades too, so that the show ends on black.
    gl_FragColor = vec4((col * fade + dither()) * fade, 1.0);
}

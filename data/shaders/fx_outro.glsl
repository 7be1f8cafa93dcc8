#version 120
// The outro: the group's emblem rises over the closing horizon, the wordmark
// and its thanks follow on the next state, sparks drift up from the glow,
// and the last state fades everything to black.

uniform float time;
uniform int state;
uniform float statetime;
uniform vec3 spectrum;
uniform vec3 absfft;
uniform vec4 fft;
uniform vec2 resolution;
uniform sampler2D texture0; // wordmark and thanks
uniform sampler2D texture1; // emblem
uniform sampler2D texture2; // closing background
varying vec2 texCoord;

const vec3 kCyan = vec3(0.125, 0.910, 1.000);
const vec3 kMagenta = vec3(1.000, 0.169, 0.839);
const vec3 kAmber = vec3(1.000, 0.690, 0.251);
const vec2 kEmblemCentre = vec2(960.0, 735.0);
const float kEmblemScale = 0.86;
const vec2 kWordCentre = vec2(960.0, 360.0);
const float kFadeOut = 4.4;  // statetime units of the last state's fade to black
const int kLastState = 2;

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

void main()
{
    vec2 p = texCoord * resolution;
    float t = time * 2.0;
    float st = max(statetime, 0.0);
    float beat = fract(st * 1.25);
    float low = level(fft.x);
    float mid = level(fft.y);
    float high = level(fft.w);
    float tick = exp(-beat * 9.0);  // the clock's tick is back, sharp and short

    // How far the show has come: the emblem in the first state, the
    // wordmark from the second, the fade in the last.
    float emblemIn = state <= 0 ? smoothstep(0.0, 2.4, statetime) : 1.0;
    float wordIn = state >= 1 ? smoothstep(0.0, 1.8, st) : 0.0;
    float fade = state >= kLastState ? 1.0 - smoothstep(0.0, kFadeOut, st) : 1.0;

    // The closing horizon, with slow rays turning from its centre. The
    // picture repeats, so keep off its far edges.
    vec2 ub = clamp(texCoord, vec2(0.5 / 960.0, 0.5 / 540.0), vec2(1.0 - 0.5 / 960.0, 1.0 - 0.5 / 540.0));
    vec3 col = pic(texture2, ub).rgb;
    vec2 fromc = p - vec2(960.0, 440.0);
    float ang = atan(fromc.y, fromc.x);
    float rays = pow(0.5 + 0.5 * sin(ang * 14.0 + t * 0.12), 6.0) * exp(-length(fromc) / 700.0);
    col += mix(kMagenta, kCyan, 0.5 + 0.5 * sin(ang * 3.0)) * rays * (0.05 + 0.08 * mid) * step(0.0, fromc.y);
    float horizon = exp(-abs(p.y - 440.0) / 50.0);
    col += mix(kMagenta, kCyan, texCoord.x) * horizon * (0.08 + 0.22 * mid);

    // Sparks rising from the horizon glow.
    vec2 sq = vec2(p.x / 70.0, (p.y - 440.0) / 70.0 - t * 0.5);
    vec2 sc = floor(sq);
    float sh = hash(sc);
    vec2 spos = vec2(hash(sc + 1.3), hash(sc + 5.9)) * 0.8 + 0.1;
    float sd = length(fract(sq) - spos) * 70.0;
    float rise = step(0.0, p.y - 440.0) * exp(-(p.y - 440.0) / 380.0);
    col += mix(kCyan, kMagenta, fract(sh * 13.0)) * step(0.88, sh) * smoothstep(2.0, 0.2, sd) * rise * (0.4 + 0.8 * high);

    // The emblem, growing into place and ticking with the beat.
    float scale = kEmblemScale * (0.9 + 0.1 * emblemIn) * (1.0 + 0.012 * tick);
    vec2 ue = (p - kEmblemCentre) / (512.0 * scale) + 0.5;
    if (all(greaterThan(ue, vec2(0.0))) && all(lessThan(ue, vec2(1.0)))) {
        vec4 e = pic(texture1, ue);
        // A light runs round the ring while it appears.
        vec2 de = ue - 0.5;
        float around = fract(atan(de.y, de.x) / 6.2832 + 0.25 - emblemIn * 1.5);
        float run = smoothstep(0.8, 1.0, around) * (1.0 - emblemIn) * step(0.001, emblemIn);
        e *= emblemIn;
        col = col * (1.0 - e.a) + e.rgb * (1.0 + 0.25 * tick + 0.2 * low) + kCyan * run * e.a * 2.0;
    }

    // The wordmark and the thanks, rising a little as they appear.
    vec2 uw = (p - kWordCentre - vec2(0.0, 24.0 * (1.0 - wordIn))) / vec2(1024.0, 512.0) + 0.5;
    if (wordIn > 0.0 && all(greaterThan(uw, vec2(0.0))) && all(lessThan(uw, vec2(1.0)))) {
        vec4 w = pic(texture0, uw) * wordIn;
        col = col * (1.0 - w.a) + w.rgb * (0.95 + 0.15 * mid);
    }

    col *= fade * fade;
    col += (hash(gl_FragCoord.xy) - hash(gl_FragCoord.yx + 17.0)) / 255.0 * fade;
    gl_FragColor = vec4(col, 1.0);
}

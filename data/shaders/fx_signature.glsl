#version 120
// The signature: written stroke by stroke along the pen path stored in its
// mask, the fresh ink glowing hot and cooling to amber behind the pen. Once
// it is signed, the date appears under it. Dust drifts through warm light.
//
// Every read runs for every pixel on the software renderer (untaken
// branches are not skipped), so each picture is read once per pixel; the
// layers are summed as scalar weights of their colours, since the renderer
// works channel by channel.

uniform float time;
uniform int state;
uniform float statetime;
uniform vec3 spectrum;
uniform vec3 absfft;
uniform vec4 fft;
uniform vec2 resolution;
uniform sampler2D texture0; // black ground
uniform sampler2D texture1; // signature ink
uniform sampler2D texture2; // pen path: order in R and G, pressure in B, defined where A
uniform sampler2D texture3; // date
varying vec2 texCoord;

const vec3 kGround = vec3(0.020, 0.027, 0.060);
const vec3 kAmber = vec3(1.000, 0.690, 0.251);
const vec3 kHot = vec3(1.000, 0.930, 0.800);
const vec3 kMagenta = vec3(1.000, 0.169, 0.839);
const vec2 kSigCentre = vec2(960.0, 610.0);
const vec2 kSigSize = vec2(1024.0, 512.0) * 1.25;
const vec2 kDateCentre = vec2(1240.0, 300.0);
const vec2 kDateSize = vec2(512.0, 128.0);
const float kWriting = 5.6;  // statetime units the pen takes (a bar and three quarters)

vec4 pic(sampler2D s, vec2 uv)
{
    return texture2D(s, vec2(uv.x, 1.0 - uv.y));
}

// Bands run 0..10 and pin at 10 on loud passages: a soft knee keeps
// headroom so loud parts still move (3 gives 0.48, 10 gives 0.75).
float level(float band)
{
    float b = max(band, 0.0);
    return b / (b + 3.3);
}

// A decay after each beat, roughly exp(-4 x) without the exponential.
float decay(float x)
{
    float k = max(1.0 - x, 0.0);
    k *= k;
    return k * k;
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
    float mid2 = level(fft.z);
    float high = level(fft.w);

    // The pen moves through the first state; a later state finds it signed.
    float progress = state >= 1 ? 1.02 : clamp(statetime / kWriting, 0.0, 1.02);
    progress = progress * progress * (1.5 - 0.5 * progress);  // it starts slowly
    float signedness = smoothstep(0.98, 1.02, progress);
    float dateIn = state >= 1 ? smoothstep(0.0, 1.6, st) : 0.0;

    // Ground: the black card lit by a warm pool that swells with the chords.
    // The card is uniformly black: one texel of it serves every pixel, which
    // keeps the read cheap.
    vec3 card = pic(texture0, vec2(0.5)).rgb;
    vec2 lp = (p - vec2(960.0, 560.0)) * vec2(1.0 / 1100.0, 1.0 / 620.0);
    float lp2 = dot(lp, lp);
    float toAmber = 0.10 / (1.0 + 3.0 * lp2) * (0.7 + 0.5 * mid);

    // Dust in the light, drifting up.
    vec2 dq = p * (1.0 / 90.0) + vec2(0.0, -t * 0.25);
    float dh = hash(floor(dq));
    vec2 dpos = fract(vec2(dh * 13.7, dh * 71.3)) * 0.8 + 0.1;
    float dd = length(fract(dq) - dpos) * 90.0;
    toAmber += step(0.86, dh) * clamp(2.0 - dd, 0.0, 1.0) * (0.25 + 0.6 * high) * (1.0 - min(lp2, 1.0));

    // The ink, revealed along the pen path with an antialiased front.
    vec2 us = (p - kSigCentre) * (1.0 / kSigSize) + 0.5;
    vec4 ink = pic(texture1, us);
    vec4 m = pic(texture2, us);
    // Texels outside the mask hold order 0 with alpha 0, and filtering
    // mixes them in at the mask's rim; divided by the filtered alpha, the
    // order is the mean of the defined texels alone, so the rim does not
    // light up ahead of the pen.
    float order = (m.r * 65280.0 + m.g * 255.0) * (1.0 / 65535.0) / max(m.a, 0.004);
    float behind = progress - order;
    float reveal = smoothstep(-0.0015, 0.0015, behind) * m.a;
    // Fresh ink is hot and cools to amber; the pen tip burns brightest
    // where it presses hardest.
    float heat = decay(max(behind, 0.0) * 7.0) * reveal * (1.0 - signedness);
    float tip = m.a * (0.5 + m.b) * (1.0 - signedness) / (1.0 + behind * behind * 60000.0);
    float inkCover = 1.0 - ink.a * reveal;

    // The date, wiped in from the left with a soft edge.
    vec2 ud = (p - kDateCentre) * (1.0 / kDateSize) + 0.5;
    vec4 date = pic(texture3, ud);
    float front = dateIn * 1.2 - 0.1;
    float wipe = smoothstep(ud.x - 0.1, ud.x + 0.1, front);
    float dateCover = 1.0 - date.a * wipe;

    // The layers as a sum of weighted colours (the renderer works channel
    // by channel): ground and light under the ink, the ink (a mix towards
    // white-hot while fresh), the pen's glow and halo, then the date over
    // all with the magenta edge of its wipe.
    float under = inkCover * dateCover;
    vec3 col = card * under
        + kGround * ((1.0 - texCoord.y * 0.5) * under)
        + kAmber * (toAmber * under + (tip * 0.9 + heat * (m.a - ink.a * reveal) * 0.35) * dateCover)
        + kHot * ((ink.a * reveal * heat * 0.7 + tip * tip * 0.6) * dateCover)
        + ink.rgb * (reveal * (1.0 - heat * 0.7) * (0.9 + 0.35 * mid2 + 0.25 * signedness * decay(beat) * low) * dateCover)
        + date.rgb * (wipe * (0.95 + 0.2 * mid))
        + kMagenta * (0.35 * date.a * decay(abs(ud.x - front) * 3.0) * (1.0 - dateIn));

    col += (fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5) / 255.0;
    gl_FragColor = vec4(col, 1.0);
}

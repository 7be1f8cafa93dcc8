#version 120
// Scene 0: the clock. The dial comes out of the dark; the second hand ticks
// once a beat with a small overshoot, the minute and hour hands creep
// towards midnight, the rim breathes with the kick drum and a spark runs
// round it once a beat in the later states.

uniform sampler2D texture0;  // clock.png: dial face, no hands, repeats
uniform float time;
uniform int state;
uniform float statetime;
uniform vec4 fft;
uniform vec3 absfft;
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 GROUND0 = vec3(0.020, 0.027, 0.059);
const vec3 GROUND1 = vec3(0.043, 0.078, 0.188);
const vec3 CYAN = vec3(0.125, 0.910, 1.000);
const vec3 MAGENTA = vec3(1.000, 0.169, 0.839);
const float TAU = 6.2831853;
// Beats per unit of "time" (which runs at half the music's seconds).
const float BEATS_PER_TIME = 3.6652;
// Dial radius and hand pivot in the picture: 500 px of 1024, centred.
const float DIAL = 500.0 / 1024.0;

// Pictures store their top row first; scene coordinates grow upwards.
vec4 picture(sampler2D t, vec2 uv)
{
    return texture2D(t, vec2(uv.x, 1.0 - uv.y));
}

// Bands run 0..10 and pin at 10 on loud passages: a soft knee keeps the
// loud end from clipping every effect at once.
float level(float band)
{
    return band / (band + 3.0);
}

float dither()
{
    return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
}

// Distance to a tapered hand along direction d, from -tail to len.
float hand(vec2 p, vec2 d, float len, float tail, float width)
{
    float t = clamp(dot(p, d), -tail, len);
    float w = width * (1.0 - 0.55 * max(t, 0.0) / len);
    return length(p - d * t) - w;
}

// sin x (radians) from a parabola with one correction step, within 0.001.
// The software renderer evaluates even an angle that is the same for the
// whole frame once per pixel, where the built-in function costs several
// times as much.
float wave(float x)
{
    float t = x * 0.15915494;
    t -= floor(t + 0.5);                  // -0.5 .. 0.5 of a turn
    float y = 8.0 * t - 16.0 * t * abs(t);
    return y + 0.225 * (y * abs(y) - y);
}

vec2 direction(float turns)
{
    float a = turns * TAU;
    return vec2(wave(a), wave(a + 1.5707963));
}

void main()
{
    float aspect = resolution.x / resolution.y;
    vec2 p = (texCoord - 0.5) * vec2(aspect, 1.0);
    float px = 1.0 / resolution.y;
    float st = float(state);
    // 0 before the first state change, then one step per state, each eased in
    // over the first half beat.
    float stage = clamp(st - 1.0 + clamp(statetime * 2.5, 0.0, 1.0), 0.0, 3.0);
    float kick = level(fft.x);
    float mid = level(fft.y);
    float hats = level(fft.w);

    // A slow push-in over the scene, a breath on the kick.
    float radius = 0.43 * (1.0 + 0.006 * min(time, 9.0) + 0.006 * kick);
    vec2 q = p / radius;  // 1.0 at the dial's edge
    float r = length(q);

    // Ground: deep blue, brighter towards the dial, with a halo on the rim.
    vec3 col = mix(GROUND1, GROUND0, smoothstep(0.2, 2.2, r));
    float beyond = max(r - 1.0, 0.0) * 7.0;
    float halo = step(1.0, r) / (1.0 + beyond * beyond);
    col += halo * CYAN * (0.06 + 0.22 * kick * (0.4 + 0.2 * stage));

    // The dial: the picture's repeats are cut off outside its disc.
    vec2 uv = q * DIAL + 0.5;
    vec4 dial = picture(texture0, uv) * step(r, 1.02);
    // The face is lit from above at first, fully once the music has arrived.
    float spot = mix(0.35 + 0.65 * smoothstep(0.9, -0.6, q.y - 0.2 * q.x), 1.0, min(stage, 1.0));
    float reveal = smoothstep(0.0, 1.5, time + 0.3);
    dial.rgb *= spot * reveal * (0.85 + 0.3 * mid);

    // Hands: the second hand ticks once a beat, the minute hand once a bar
    // (on the downbeat); the clock reaches midnight as the scene's eight
    // bars end.
    float beat = time * BEATS_PER_TIME;
    float f = fract(beat);
    float tick = floor(beat) + 1.0 - exp(-16.0 * f) * wave(20.0 * f + 1.5707963);
    float bar = beat * 0.25;
    float fb = fract(bar) * 4.0;
    float minutes = min(floor(bar) + 1.0 - exp(-10.0 * fb) * wave(12.0 * fb + 1.5707963), 8.0);
    float clockmin = 720.0 - 8.0 + minutes;  // minutes since midnight
    vec2 dsec = direction(tick / 60.0);
    vec2 dmin = direction(clockmin / 60.0);
    vec2 dhour = direction(clockmin / 720.0);
    float k = 1.0 / DIAL / 1024.0;  // picture pixels to dial units
    float dh = hand(q, dhour, 250.0 * k, 40.0 * k, 16.0 * k);
    float dm = hand(q, dmin, 380.0 * k, 50.0 * k, 11.0 * k);
    float ds = hand(q, dsec, 420.0 * k, 90.0 * k, 4.0 * k);
    ds = min(ds, length(q) - 14.0 * k);

    float aa = px / radius;
    col = col * (1.0 - dial.a) + dial.rgb;

    // A spark running round the rim once a beat, from the second state on,
    // trailing a short tail behind it (measured along the rim by the cosine
    // to its head, which costs less than an angle).
    vec2 head = direction(f);
    float cosine = dot(q, head) / max(r, 1e-4);
    float behind = step(q.x * head.y - q.y * head.x, 0.0);
    float tail = smoothstep(0.8, 1.0, cosine) * mix(smoothstep(0.995, 1.0, cosine), 1.0, behind);
    float rim = max(1.0 - abs(r - 0.985) * 60.0, 0.0);
    col += rim * rim * tail * tail * min(stage, 1.0) * (0.5 + 0.8 * hats) * mix(CYAN, MAGENTA, stage / 3.0);

    // Glow under the second hand, stronger with the drums.
    float near = max(ds, 0.0) * 60.0;
    col += MAGENTA / (1.0 + near * near) * (0.10 + 0.35 * kick) * reveal;

    vec3 white = vec3(0.92, 0.98, 1.0);
    col = mix(col, white * 0.95, clamp(0.5 - dh / aa, 0.0, 1.0) * reveal);
    col = mix(col, white, clamp(0.5 - dm / aa, 0.0, 1.0) * reveal);
    vec3 seccol = mix(MAGENTA, vec3(1.0, 0.8, 0.95), 0.25 + 0.5 * max(1.0 - f * 3.0, 0.0));
    col = mix(col, seccol, clamp(0.5 - ds / aa, 0.0, 1.0) * reveal);

    // A glint drifting across the glass, sparkling on the hats.
    float glint = max(1.0 - abs(dot(q, vec2(0.7, 0.7)) - 1.6 + fract(time * 0.07 + absfft.z * 0.0005) * 3.2) * 5.0, 0.0);
    col += glint * step(r, 0.98) * vec3(0.5, 0.8, 1.0) * (0.05 + 0.12 * hats) * reveal;

    gl_FragColor = vec4(col + dither() / 255.0, 1.0);
}

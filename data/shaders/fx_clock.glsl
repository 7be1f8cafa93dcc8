#version 120
// Scene 0: the clock. The dial comes out of the dark; the second hand ticks
// once a beat with a small overshoot, the minute and hour hands creep
// towards midnight, the rim breathes with the kick drum and a spark runs
// round it once a beat in the later states.

uniform sampler2D texture0;  // clock.png: the dial's face without hands, repeats
uniform float time;          // the hands' ticks (on the beat) and the push-in
uniform int state;           // 0 the dial alone, then the spark and the halo rise
uniform float statetime;     // eases each state in over half a beat
uniform vec4 fft;            // kick: rim, halo and glow; chords: the face; hats: spark and glint
uniform vec3 absfft;         // the glint's drift (high band)

const float kTau = 6.2831853;
// Beats per unit of "time" (which runs at half the music's seconds).
const float kBeatsPerTime = 3.6652;
// Dial radius and hand pivot in the picture: 500 px of 1024, centred.
const float kDial = 500.0 / 1024.0;

// Distance to a tapered hand along direction d, from -tail to len, in
// units of the edge's width (scale: one over the width of a pixel).
float hand(vec2 p, vec2 d, float len, float tail, float width, float scale)
{
    float t = clamp(dot(p, d), -tail, len);
    vec2 off = p - d * t;
    return sqrt(dot(off, off)) * scale - (width - 0.55 * width / len * max(t, 0.0)) * scale;
}

// sin x (radians) from a parabola with one correction step, within 0.001.
float wave(float x)
{
    float t = x * 0.15915494;
    t -= floor(t + 0.5);                  // -0.5 .. 0.5 of a turn
    float y = 8.0 * t - 16.0 * t * abs(t);
    return y + 0.225 * (y * abs(y) - y);
}

vec2 direction(float turns)
{
    float a = turns * kTau;
    return vec2(wave(a), wave(a + 1.5707963));
}

void main()
{
    float aspect = resolution.x / resolution.y;
    vec2 p = (texCoord - 0.5) * vec2(aspect, 1.0);
    float st = float(state);
    // 0 before the first state change, then one step per state, each eased in
    // over the first half beat.
    float stage = clamp(st - 1.0 + clamp(statetime * 2.5, 0.0, 1.0), 0.0, 3.0);
    // No drums yet: the clock's own tick on every beat, from the beat clock,
    // lights the rim, the halo and the glow.
    vec4 band = level(fft);
    float kick = hit(fract(time * kBeatsPerTime));
    float mid = band.y;
    float hats = band.w;

    // A slow push-in over the scene, a breath on the kick. The one division
    // by the radius also gives the hands' edge width (a pixel) in dial units.
    float radius = 0.43 * (1.0 + 0.006 * min(time, 9.0) + 0.008 * kick);
    float invr = 1.0 / radius;
    vec2 q = p * invr;  // 1.0 at the dial's edge
    float r2 = dot(q, q);
    float ir = inversesqrt(max(r2, 1e-8));
    float r = r2 * ir;
    float sharp = resolution.y * radius;  // one over a pixel in dial units

    // Ground: deep blue, brighter towards the dial, with a halo on the rim.
    float g = clamp(r * 0.5 - 0.1, 0.0, 1.0);
    vec3 col = mix(kGroundBlue, kGround, g * g * (3.0 - 2.0 * g));
    float beyond = max(r - 1.0, 0.0) * 7.0;
    float halo = step(1.0, r) / (1.0 + beyond * beyond);
    col += halo * kCyan * (0.05 + 0.3 * kick * (0.5 + 0.2 * stage));

    // The dial: the picture's repeats are cut off outside its disc. Pictures
    // store their top row first; scene coordinates grow upwards.
    vec4 dial = texture2D(texture0, q * vec2(kDial, -kDial) + 0.5) * step(r, 1.02);
    // The face is lit from above at first, fully once the music has arrived.
    float lamp = clamp((q.y - 0.2 * q.x) * -0.6666667 + 0.6, 0.0, 1.0);
    float spot = mix(0.35 + 0.65 * lamp * lamp * (3.0 - 2.0 * lamp), 1.0, min(stage, 1.0));
    float reveal = clamp((time + 0.3) * 0.6666667, 0.0, 1.0);
    reveal *= reveal * (3.0 - 2.0 * reveal);
    dial.rgb *= spot * (reveal * (0.85 + 0.3 * mid));

    // Hands: the second hand ticks once a beat, the minute hand once a bar
    // (on the downbeat) up to a minute to midnight, where the second hand
    // stands at twelve for the last beat; over that beat (the fill's roll,
    // while the scene dissolves into the logo) the minute hand sweeps up to
    // twelve, and reaches midnight on the logo's downbeat. A tick settles
    // as (1 - 16f/8)^8 of its overshoot, close to exp(-16f) at a fraction
    // of the cost; the bar's as (1 - 10f/8)^8.
    float beat = time * kBeatsPerTime;
    float f = fract(beat);
    float settle = max(1.0 - 2.0 * f, 0.0);
    settle *= settle; settle *= settle; settle *= settle;
    float tick = floor(beat) + 1.0 - settle * wave(20.0 * f + 1.5707963);
    float bar = beat * 0.25;
    float fb = fract(bar) * 4.0;
    float settleb = max(1.0 - 1.25 * fb, 0.0);
    settleb *= settleb; settleb *= settleb; settleb *= settleb;
    float minutes = min(floor(bar) + 1.0 - settleb * wave(12.0 * fb + 1.5707963), 7.0) + smoothstep(31.0, 32.0, beat);
    float clockmin = 720.0 - 8.0 + minutes;  // minutes since midnight
    vec2 dsec = direction((tick - 32.0) / 60.0);
    // The minute and hour hands stay within 0.84 and 0.07 radians of
    // midnight, where short series give their sine and cosine (within 1e-4).
    float am = (clockmin - 720.0) * (kTau / 60.0);
    float am2 = am * am;
    vec2 dmin = vec2(am * (1.0 - am2 * (0.16666667 - am2 * 0.00833333)),
                     1.0 - am2 * (0.5 - am2 * (0.04166667 - am2 * 0.00138889)));
    float ah = (clockmin - 720.0) * (kTau / 720.0);
    vec2 dhour = vec2(ah, 1.0 - 0.5 * ah * ah);
    float k = 1.0 / kDial / 1024.0;  // picture pixels to dial units
    float dh = hand(q, dhour, 250.0 * k, 40.0 * k, 16.0 * k, sharp);
    float dm = hand(q, dmin, 380.0 * k, 50.0 * k, 11.0 * k, sharp);
    float ds = hand(q, dsec, 420.0 * k, 90.0 * k, 4.0 * k, sharp);
    ds = min(ds, (r - 14.0 * k) * sharp);

    col = col * (1.0 - dial.a) + dial.rgb;

    // A spark running round the rim once a beat, from the second state on,
    // trailing a short tail behind it (measured along the rim by the cosine
    // to its head, which costs less than an angle).
    vec2 head = direction(f);
    float cosine = dot(q, head) * ir;
    float behind = step(q.x * head.y - q.y * head.x, 0.0);
    float lead = clamp(cosine * 5.0 - 4.0, 0.0, 1.0);
    float front = clamp(cosine * 200.0 - 199.0, 0.0, 1.0);
    float tail = lead * lead * (3.0 - 2.0 * lead) * mix(front * front * (3.0 - 2.0 * front), 1.0, behind);
    float rim = max(1.0 - abs(r - 0.985) * 60.0, 0.0);
    col += rim * rim * tail * tail * (min(stage, 1.0) * (0.5 + 0.8 * hats)) * mix(kCyan, kMagenta, stage / 3.0);

    // Glow under the second hand, stronger with the drums.
    float near = max(ds, 0.0) * (60.0 / sharp);
    col += kMagenta * ((0.10 + 0.35 * kick) * reveal / (1.0 + near * near));

    vec3 white = vec3(0.92, 0.98, 1.0);
    col = mix(col, white * 0.95, clamp(0.5 - dh, 0.0, 1.0) * reveal);
    col = mix(col, white, clamp(0.5 - dm, 0.0, 1.0) * reveal);
    vec3 seccol = mix(kMagenta, vec3(1.0, 0.8, 0.95), 0.25 + 0.5 * max(1.0 - f * 3.0, 0.0));
    col = mix(col, seccol, clamp(0.5 - ds, 0.0, 1.0) * reveal);

    // A glint drifting across the glass, sparkling on the hats.
    float glint = max(1.0 - abs(dot(q, vec2(0.7, 0.7)) - 1.6 + fract(time * 0.07 + absfft.z * (0.0005 * kBandGain.w)) * 3.2) * 5.0, 0.0);
    col += glint * step(r2, 0.9604) * vec3(0.5, 0.8, 1.0) * ((0.05 + 0.12 * hats) * reveal);

    gl_FragColor = vec4(col + dither(), 1.0);
}

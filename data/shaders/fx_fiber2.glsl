#version 120
// Scene 3: fibres and cables. The song travels as light: pulses of colour
// race along the bundle of fibres, the RGB line shoots across as streaks of
// signal, and the thick cables sweep past in front, catching the light on
// their rims. The camera flies in through the bundle over the scene; each
// state raises the pace and surges forward.

uniform sampler2D texture0;  // introbg.png: nebula, mirrored repeat
uniform sampler2D texture1;  // nocables1a.png: front cables, premultiplied
uniform sampler2D texture2;  // nocables1b.png: glowing fibres behind; alpha where the pulses run
uniform sampler2D texture3;  // rgbline.png: horizontal RGB light line
uniform float time;          // the flight in, the drift, the pulses and the streaks' cycles
uniform int state;           // the pace: each state faster and a step further in
uniform float statetime;     // eases each state in over half a beat
uniform vec4 fft;            // kick: streaks and rims; chords: the pulses and fibres; hats: rims
uniform vec3 absfft;         // the pulses' phase (middle band)

const float kAspect = 16.0 / 9.0;  // the show's frame buffers are 1920x1080

// sin x (radians) as a parabola per half turn, within 0.06: enough for
// drifts, sways and phases.
float wave(float x)
{
    float t = x * 0.15915494;
    t -= floor(t + 0.5);                  // -0.5 .. 0.5 of a turn
    return 8.0 * t - 16.0 * t * abs(t);
}

void main()
{
    vec2 p = texCoord * vec2(kAspect, 1.0) - vec2(0.5 * kAspect, 0.5);
    float st = float(state);
    float stage = clamp(st - 1.0 + clamp(statetime * 2.5, 0.0, 1.0), 0.0, 3.0);
    // The scene's bars: its states start on bars 0, 4 and 7 (timing.dat).
    // The kick on every beat and the snare on two and four from the beat
    // clock (the last bar holds its breath: no drums), the arpeggio's
    // sixteenths, and the bands for how hard the bar plays.
    float bars = (state <= 0 ? 0.0 : state == 1 ? 4.0 : 7.0) + statetime * (1.0 / 3.2);
    float beats = bars * 4.0;
    float drums = step(bars, 7.0);
    vec4 band = level(fft);
    float kick = drums * 0.75 * hit(fract(beats)) + 0.25 * band.x;
    float snare = drums * hit(mod(beats - 1.0, 2.0));
    float arp = hit(fract(beats * 4.0) * 0.25);
    float mid = band.y;
    float mid2 = band.z;
    float hats = band.w;

    // The camera flies into the bundle over the scene's eight bars, faster
    // with each state, and leans in on the kick; the cables in front zoom
    // with the square of it, so they part and sweep past the fibres.
    float fly = clamp(bars * 0.125, 0.0, 1.0);
    float push = 1.0 + 0.3 * fly * fly + 0.03 * kick;
    vec2 drift = vec2(wave(time * 0.21), wave(time * 0.17 + 1.5707963)) * 0.012;
    // Both layers are 16:9 like the screen; they are zoomed just enough that
    // the drift never shows their edges. All coordinates here are picture
    // rows (y turned), with the layers' scales from one division.
    float inv = 1.0 / push;
    vec2 toback = vec2(1.0 / kAspect / 1.06, -1.0 / 1.06) * inv;
    vec2 tofront = vec2(1.0 / kAspect / 1.10, -1.0 / 1.10) * (inv * inv);
    vec2 back = (p + drift * 0.6) * toback + 0.5;
    vec2 front = (p + drift * 1.6) * tofront + 0.5;

    vec3 col = texture2D(texture0, p * (vec2(0.5, -0.5) * (1.0 - 0.1 * fly)) + drift * vec2(0.3, -0.3) + 0.5).rgb * 0.45;
    col = max(col, kGround);

    // Pulses run left to right along the fibres, each fibre at its own
    // phase (the phase follows the height), faster with every state.
    vec4 fibres = texture2D(texture2, back);
    float speed = 0.45 + 0.25 * stage;
    float along = back.x * 3.0 - time * speed * 2.0 - absfft.y * (0.003 * kBandGain.y) + 0.6 * wave(23.0 - back.y * 23.0);
    float k = 1.0 - fract(along);
    k *= k;
    float pulse = k * k * k * abs(fract(9.7 - back.y * 9.7 + time * 0.16) * 2.0 - 1.0);
    vec3 pulsecol = mix(kCyan, kMagenta, 0.5 + 0.5 * wave(floor(along) * 2.3 + stage));
    col += fibres.rgb * (0.4 + 0.3 * mid2 + 0.5 * snare);
    col += fibres.a * pulse * ((0.6 + 1.0 * mid + 1.2 * arp) * (0.6 + 0.25 * stage)) * pulsecol;

    // Streaks of signal: the RGB line, once above and once below the middle,
    // each on its own cycle, brighter on the kick.
    float side = p.y > 0.0 ? 1.0 : -1.0;
    float cycle = fract(time * (0.35 + 0.12 * stage) + 0.25 + 0.25 * side);
    float x0 = mix(-2.2, 2.2, cycle) * side;
    vec2 luv = vec2(p.x * (1.0 / 2.4) + (0.5 - x0 * (1.0 / 2.4)),
                    abs(p.y) * (-1.0 / 0.07) + ((0.2 / 0.07 + 0.5) + side * (0.05 / 0.07)));
    vec4 streak = texture2D(texture3, luv);
    col += streak.rgb * ((0.5 + 1.2 * kick) * min(stage + 0.4, 1.0));

    // The cables in front, their rims flashing with the kick.
    vec4 cables = texture2D(texture1, front);
    float edge = clamp(cables.g * 1.6666667 - 0.5, 0.0, 1.0);
    // Depth: the rim of the frame falls off (applied to the weights).
    float depth = 1.0 - 0.35 * dot(p, p);
    col = col * ((1.0 - cables.a) * depth)
        + cables.rgb * ((1.0 + (0.6 * kick + 0.4 * hats) * (edge * edge * (3.0 - 2.0 * edge))) * depth);

    gl_FragColor = vec4(col + dither(), 1.0);
}

#version 120
// The signature: written stroke by stroke along the pen path stored in its
// mask, the fresh ink glowing hot and cooling to amber behind the pen. Once
// it is signed, the date appears under it. Dust drifts through warm light.

uniform float time;          // the dust's drift
uniform int state;           // 0 the pen writes, 1 signed, the date wipes in
uniform float statetime;     // the pen's progress, the date's wipe and the beat the ink pulses on
uniform vec4 fft;            // kick: the ink's pulse; chords: the light, the ink and the date; hats: the dust
uniform sampler2D texture0;  // black card: uniformly black and grey, read at one texel
uniform sampler2D texture1;  // signature ink, premultiplied: red equals alpha
uniform sampler2D texture2;  // pen path: order in R and G (high, low byte), pressure in B, defined where A
uniform sampler2D texture3;  // date, premultiplied: red equals alpha

const vec3 kHot = vec3(1.000, 0.930, 0.800);
// The signature spans 1280 x 640 pixels centred at (960, 610), the date
// 512 x 128 centred at (1240, 300); pictures run from their top row.
const vec2 kSigScale = vec2(1920.0 / 1280.0, -1080.0 / 640.0);
const vec2 kSigOffset = vec2(0.5 - 960.0 / 1280.0, 0.5 + 610.0 / 640.0);
const vec2 kDateScale = vec2(1920.0 / 512.0, -1080.0 / 128.0);
const vec2 kDateOffset = vec2(0.5 - 1240.0 / 512.0, 0.5 + 300.0 / 128.0);
const float kWriting = 5.6;  // statetime units the pen takes (a bar and three quarters)

void main()
{
    vec4 band = level(fft);
    // The pen moves through the first state; a later state finds it
    // signed. It starts slowly; the fresh ink's glow goes out as it ends.
    float signedState = float(state);
    float progress = clamp(statetime * (1.0 / kWriting) + 2.0 * signedState, 0.0, 1.02);
    progress = progress * progress * (1.5 - 0.5 * progress);
    float fresh = clamp(25.5 - 25.0 * progress, 0.0, 1.0);
    // The beat that fades away, from the beat clock (the states start on
    // bars 0 and 2): the kick on every beat for two bars, then on the first
    // beat and half-way through the third, then once; the off-beat hats
    // until the last bar. The pool and the signed ink pulse with the kick,
    // the dust glints with the hats.
    float bars = 2.0 * signedState + statetime * (1.0 / 3.2);
    float beats = bars * 4.0;
    float kick = bars < 2.0 ? hit(fract(beats)) : hit(mod(beats, 4.0)) + step(bars, 3.0) * 0.7 * hit(max(mod(beats, 4.0) - 2.5, 0.0));
    float hats = step(bars, 3.0) * hit(fract(beats - 0.5));
    float inkGain = 0.9 + 0.35 * band.z + (0.3 - 0.3 * fresh) * kick;
    // The date wipes in from the left over the signed state's start.
    float dateIn = clamp(statetime * 0.625, 0.0, 1.0) * signedState;
    dateIn = dateIn * dateIn * (3.0 - 2.0 * dateIn);
    float front = dateIn * 1.2 - 0.1;

    // Ground: the black card lit by a warm pool that swells with the chords.
    // The card is uniformly black and grey: one channel of one texel of it
    // serves every pixel, which keeps the read cheap.
    float card = texture2D(texture0, vec2(0.5)).r;
    vec2 lp = texCoord * vec2(1920.0 / 1100.0, 1080.0 / 620.0) - vec2(960.0 / 1100.0, 560.0 / 620.0);
    float lp2 = dot(lp, lp);
    float toAmber = (0.065 + 0.05 * band.y + 0.035 * kick) / (1.0 + 3.0 * lp2);

    // Dust in the light, drifting up: a speck in one cell of 90 pixels in
    // seven, placed and chosen by one hash of the cell.
    vec2 dq = texCoord * vec2(1920.0 / 90.0, 1080.0 / 90.0) - vec2(0.0, time * 0.5);
    vec2 cell = floor(dq);
    float across = fract(dot(cell, vec2(0.7548776, 0.5698403)));
    float h = fract(across * (across + 33.33) * 43.17);
    vec2 dd = dq - cell - vec2(across, h) * 0.8 - 0.1;
    float speck = clamp(1.333 - 2700.0 * dot(dd, dd), 0.0, 1.0);  // 2 pixels across, squared
    toAmber += step(0.86, h) * speck * (0.2 + 0.4 * band.w + 0.8 * hats) * (1.0 - min(lp2, 1.0));

    // The ink, revealed along the pen path with an antialiased front.
    vec2 us = texCoord * kSigScale + kSigOffset;
    vec4 ink = texture2D(texture1, us);
    vec4 m = texture2D(texture2, us);
    // Texels outside the mask hold order 0 with alpha 0, and filtering
    // mixes them in at the mask's rim: the filtered order is the defined
    // texels' mean times the filtered alpha. Compared with the progress
    // times that alpha, the rim does not light up ahead of the pen; the
    // front and the glow there are softer by the alpha, where the ink fades.
    float behind = progress * m.a - (m.r * (65280.0 / 65535.0) + m.g * (255.0 / 65535.0));
    float reveal = smoothstep(-0.0015, 0.0015, behind) * m.a;
    // Fresh ink is hot and cools to amber; the pen tip burns brightest
    // where it presses hardest.
    float cool = clamp(1.0 - 7.0 * behind, 0.0, 1.0);
    cool *= cool;
    float heat = cool * cool * reveal * fresh;
    float tip = m.a * (0.5 + m.b) * fresh / (1.0 + behind * behind * 60000.0);
    float inked = ink.r * reveal;

    // The date, wiped in from the left with a soft edge 0.2 of its width.
    vec4 date = texture2D(texture3, texCoord * kDateScale + kDateOffset);
    float wipe = clamp(front * 5.0 + (0.5 - 5.0 * kDateOffset.x) - texCoord.x * (5.0 * kDateScale.x), 0.0, 1.0);
    wipe = wipe * wipe * (3.0 - 2.0 * wipe);
    float dateCover = 1.0 - date.r * wipe;
    float edge = max(1.0 - abs(texCoord.x * (3.0 * kDateScale.x) + 3.0 * (kDateOffset.x - front)), 0.0);
    edge *= edge;

    // The layers as a sum of weighted colours (the renderer works channel
    // by channel): ground and light under the ink, the ink (a mix towards
    // white-hot while fresh), the pen's glow and halo, then the date over
    // all with the magenta edge of its wipe.
    float under = dateCover - inked * dateCover;
    vec3 col = kGround * ((1.0 - texCoord.y * 0.5) * under)
        + kAmber * (toAmber * under + (tip * 0.9 + heat * (m.a - inked) * 0.35) * dateCover)
        + kHot * ((inked * heat * 0.7 + tip * tip * 0.6) * dateCover)
        + ink.rgb * (reveal * (1.0 - heat * 0.7) * inkGain * dateCover)
        + date.rgb * (wipe * (0.95 + 0.2 * band.y))
        + kMagenta * ((0.35 - 0.35 * dateIn) * date.r * edge * edge)
        + card * under;

    gl_FragColor = vec4(col + dither(), 1.0);
}

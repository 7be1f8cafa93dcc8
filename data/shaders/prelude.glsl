// The prelude: what every shader of the show shares, written once. The
// loader puts it in after each shader's #version line (so it carries none
// of its own); compiler messages about these lines name this file and its
// lines. See README.md, "Palette and shared conventions".

// (0, 0) at the lower-left of the frame, (1, 1) at the upper-right, from
// the default vertex shader.
varying vec2 texCoord;

// The picture's size in pixels (1920x1080 unless the show is drawn at
// another size): what works on the pixel grid reads it.
uniform vec2 resolution;

// The frame the scenes are laid out in. Positions in these units
// (texCoord * kFrame) keep the framing at any picture size: what is in the
// picture at 1920x1080 is in it at every 16:9 size.
const vec2 kFrame = vec2(1920.0, 1080.0);

// The show's palette.
const vec3 kGround = vec3(0.020, 0.027, 0.059);
const vec3 kGroundBlue = vec3(0.043, 0.078, 0.188);
const vec3 kCyan = vec3(0.125, 0.910, 1.000);
const vec3 kMagenta = vec3(1.000, 0.169, 0.839);
const vec3 kAmber = vec3(1.000, 0.690, 0.251);

// The bands run 0..10 and pin at 10 on loud passages: a soft knee keeps
// the loud end moving (3 gives 0.5, 10 gives 0.77). Each band is first
// scaled to the range the scenes were drawn for: the song's mix decides how
// far a band swings (the hats sit back in the mix, so the high band is
// scaled up to keep its sparkle; the mastered low and middle bands are
// scaled down). songbands measures the bands and reads these gains. The
// running sums (absfft: low, middle, high) drive drifts and phases: they
// take the same gains, kBandGain.xyw, so their pace stays the scenes'.
const vec4 kBandGain = vec4(0.61, 0.48, 0.42, 9.0);

vec4 level(vec4 band)
{
    vec4 b = band * kBandGain;
    return b / (b + 3.0);
}

// Half a step of 8 bits either way, against banding in the dark gradients:
// interleaved gradient noise on the picture's pixel grid.
float dither()
{
    return fract(52.9829189 * fract(dot(texCoord, resolution * vec2(0.06711056, 0.00583715)))) * (1.0 / 255.0)
        - 0.5 / 255.0;
}

// A picture read with uv growing upwards (pictures are stored top row first).
vec4 pic(sampler2D s, vec2 uv)
{
    return texture2D(s, vec2(uv.x, 1.0 - uv.y));
}

// A decay after each beat, roughly exp(-4 x) without the exponential.
float decay(float x)
{
    float k = max(1.0 - x, 0.0);
    k *= k;
    return k * k;
}

// A drum hit read from the beat clock, `beats` after it (beats from
// statetime: 1.25 to a beat, from a state that starts on a beat). It rises
// over the first sixteenth of the beat, as long as a drum takes to reach
// its loudness (a frame at 30 fps), and falls away within 0.4 of a beat.
// The pinned bands cannot tell one kick from the next; the clock can.
float hit(float beats)
{
    return min(beats * 16.0, 1.0) * decay(beats * 2.5);
}

// The drops' chord stabs, on the first, fourth, seventh and eleventh
// sixteenths of each bar (3 + 3 + 4, then a rest), `beats` from a bar's
// start.
float stabs(float beats)
{
    float n = fract(beats * 0.25) * 16.0;
    return hit((n - 3.0 * (step(3.0, n) + step(6.0, n)) - 4.0 * step(10.0, n)) * 0.25);
}

// A value in 0..1 that looks random for each point of a lattice.
float hash(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

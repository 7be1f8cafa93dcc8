#version 120
// The CD: a disc spinning under studio light above a glowing floor grid.
// The label turns with the disc; the sheen stays with the light. Every state
// of the build tilts it to a new angle on the downbeat, spins it faster and
// lights the floor harder; a ring of light runs over the grid on each beat.
//
// Every read runs for every pixel on the software renderer (untaken
// branches are not skipped), so each picture is read once per pixel. The
// renderer also works out everything that depends only on the frame (the
// sways, the tilt, the spin) for every pixel, so those are kept to few
// operations, and the colour is summed from scalar weights since it works
// channel by channel.

uniform float time;
uniform int state;
uniform float statetime;
uniform vec3 spectrum;
uniform vec3 absfft;
uniform vec4 fft;
uniform vec2 resolution;
uniform sampler2D texture0; // tech grid tile
uniform sampler2D texture1; // CD label
uniform sampler2D texture2; // studio
uniform sampler2D texture3; // CD sheen
varying vec2 texCoord;

const vec3 kGround = vec3(0.020, 0.027, 0.059);
const vec3 kCyan = vec3(0.125, 0.910, 1.000);
const vec3 kMagenta = vec3(1.000, 0.169, 0.839);
const vec3 kAmber = vec3(1.000, 0.690, 0.251);
const float kHorizon = 400.0;  // pixels from the bottom
const float kFocal = 620.0;
const float kRadius = 352.0;   // the disc's radius on screen, pixels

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

// sin x (radians) from a parabola with one correction step, within 0.001:
// the built-in function costs several times as much on the software
// renderer, which works it out for every pixel even for the frame's angles.
float wave(float x)
{
    float t = x * 0.15915494;
    t -= floor(t + 0.5);                  // -0.5 .. 0.5 of a turn
    float y = 8.0 * t - 16.0 * t * abs(t);
    return y + 0.225 * (y * abs(y) - y);
}

// The disc's tilt away from the viewer (radians) in each state: 0.18, 1.05,
// 0.55, 0.9, then 0.3, summed from steps (a chain of branches on the state
// costs more on the software renderer). tiltStep is the change on entering
// state s.
float tiltFor(float s)
{
    return 0.18 + dot(step(vec4(1.0, 2.0, 3.0, 4.0), vec4(s)), vec4(0.87, -0.5, 0.35, -0.6));
}

float tiltStep(float s)
{
    return dot(vec4(equal(vec4(s), vec4(1.0, 2.0, 3.0, 4.0))), vec4(0.87, -0.5, 0.35, -0.6));
}

// sin x for the slow sways (push, bob, wobble): the parabola alone, within
// 6% of the sway, which keeps its smooth turns.
float sway(float x)
{
    float t = x * 0.15915494;
    t -= floor(t + 0.5);
    return 8.0 * t - 16.0 * t * abs(t);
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
    float build = clamp(float(state) * 0.25, 0.0, 1.0);  // 0 at the start, 1 at the riser
    float kick = decay(beat) * (0.35 + 0.65 * low);

    // The studio behind, slowly pushing in; its edges are clamped by hand
    // because the picture repeats.
    float push = 1.0 + 0.04 * sway(t * 0.21) + 0.04 * build;
    vec2 us = (texCoord - vec2(0.5, 0.55)) * (1.0 / push) + vec2(0.5, 0.55);
    us = clamp(us, vec2(0.5 / 1280.0, 0.5 / 720.0), vec2(1.0 - 0.5 / 1280.0, 1.0 - 0.5 / 720.0));
    vec3 studio = pic(texture2, us).rgb;

    // The floor: dark glass on a perspective plane below the horizon with the
    // grid tile on it, fading out before its lines get thinner than a pixel
    // of the show. How many tile texels a pixel spans follows from the plane:
    // down the screen the depth z changes by z * z / kFocal per pixel, the
    // sideways position with it by the slant, across by z / kFocal.
    float below = kHorizon - p.y;
    float floorMask = smoothstep(0.0, 40.0, below);
    float z = kFocal / max(below, 1.0);
    float slant = (p.x - 960.0) * (1.0 / kFocal);
    vec2 fp = vec2(slant * z, z + t * (0.35 + 1.2 * build) + absfft.x * 0.004);
    vec2 g = fp * (1.0 / 3.0);  // one tile is three floor units
    float texels = z * z * sqrt(1.0 + slant * slant) * (512.0 / 3.0 / kFocal);
    float gridFade = smoothstep(2.6, 1.1, texels);
    // Where the grid has faded out, read one fixed texel: a minified read
    // with scattered coordinates is the most expensive kind.
    vec3 grid = pic(texture0, gridFade > 0.0 ? g : vec2(0.5)).rgb;
    // A ring of light runs out over the floor from under the disc on every beat.
    float rd = length(vec2(fp.x, (z - 2.4) * 0.8));
    float ring = (1.0 - beat) / (1.0 + 9.0 * abs(rd - beat * 7.0)) * (0.5 + build);
    float onFloor = step(0.0, below);

    // The disc: in place while the scene is wiped in, it bobs, tilts per
    // state and spins faster as the build rises.
    vec2 centre = vec2(960.0, 610.0 + 14.0 * sway(t * 1.3));
    float tilt = tiltFor(float(state)) - tiltStep(float(state)) * (1.0 - smoothstep(0.0, 1.2, st));
    tilt += 0.04 * sway(t * 0.9);
    float spin = t * (0.9 + 2.2 * build) + absfft.x * 0.012;
    float tilt2 = tilt * tilt;  // cos from its series: the tilt stays under 1.1
    float facing = 1.0 + tilt2 * (-0.5 + tilt2 * (1.0 / 24.0 - tilt2 * (1.0 / 720.0)));
    vec2 d = p - centre;
    d.y *= 1.0 / facing;

    // Soft light pool under the disc on the floor.
    vec2 pool = (p - vec2(centre.x, kHorizon - 110.0)) * vec2(1.0 / 380.0, 1.0 / 70.0);

    // Label and sheen; outside the disc both repeat, so mask by radius.
    float r = length(d) * (1.0 / kRadius);
    float inDisc = step(r, 1.02);
    vec2 dd = d * inDisc;  // outside the disc both reads land on one texel
    float sn = wave(spin);
    float cs = sqrt(max(1.0 - sn * sn, 0.0));  // cos, its sign from the quarter of the turn
    cs = abs(fract(spin * 0.15915494 + 0.5) - 0.5) < 0.25 ? cs : -cs;
    vec4 label = pic(texture1, mat2(cs, sn, -sn, cs) * dd * (380.0 / kRadius / 768.0) + 0.5) * inDisc;
    vec4 sheen = pic(texture3, dd * (254.0 / kRadius / 512.0) + 0.5) * inDisc;

    // The streak a CD throws: a white band through the centre, brighter on
    // the hats; the sheen picture brings the rainbow.
    float across = dot(d, vec2(0.6442, 0.7648) * (1.0 / kRadius));
    float streak = smoothstep(0.3, 0.45, r) / (1.0 + across * across * 60.0);

    // The frame as a sum: what shows round the disc (the studio, dimmed
    // under the floor's glass, the lit grid, haze, the pool of light) and
    // the disc over it. The more the disc faces up, the more studio amber
    // it catches. The renderer works channel by channel, so the weights are
    // worked out as scalars first.
    float behind = 1.0 - label.a;
    float lit = gridFade * (0.6 + 1.2 * ring + 0.4 * low) * floorMask * onFloor * behind;
    float toAmber = (0.18 + 0.35 * kick) * floorMask / (1.0 + 2.0 * dot(pool, pool)) * behind;
    // A flash on the downbeat of each new state.
    toAmber += 0.25 * decay(st * 0.8) * step(1.0, float(state));
    vec3 col = studio * ((0.5 + 0.25 * mid + 0.25 * kick * build) * (1.0 - 0.85 * floorMask) * behind)
        + grid * (mix(kCyan, vec3(1.0), 0.25) * lit)
        + kGround * (0.595 * floorMask * behind)
        + kCyan * (0.22 / (1.0 + below * 0.1) * onFloor * behind)
        + kMagenta * (0.06 / (1.0 + below * (1.0 / 60.0)) * onFloor * behind)
        + kAmber * toAmber
        + label.rgb * ((0.8 + 0.3 * mid) - (1.0 - facing) * (0.8 + 0.3 * mid) * 0.55 * (1.0 - kAmber))
        + vec3(0.9, 0.95, 1.0) * (streak * label.a * (0.12 + 0.25 * high + 0.15 * kick))
        + sheen.rgb * (0.55 + 0.5 * high);

    col += (fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5) / 255.0;
    gl_FragColor = vec4(col, 1.0);
}

#version 120
// The CD: a disc spinning under studio light above a glowing floor grid.
// The label turns with the disc; the sheen stays with the light. Every state
// of the build tilts it to a new angle on the downbeat, spins it faster and
// lights the floor harder; a ring of light runs over the grid on each beat.

uniform float time;          // the spin, the bob, the push-in and the grid's scroll
uniform int state;           // the build: each state a new tilt, a faster spin, a brighter floor
uniform float statetime;     // the beat (the floor's ring) and the tilt's ease from the downbeat
uniform vec3 absfft;         // the spin's and the grid's nudge (low band)
uniform vec4 fft;            // kick: the pool of light and the floor; chords: the studio light; hats: streak and sheen
uniform sampler2D texture0;  // tech grid tile, repeats
uniform sampler2D texture1;  // CD label, premultiplied, clear round the disc, repeats
uniform sampler2D texture2;  // studio, repeats
uniform sampler2D texture3;  // CD sheen (the rainbow), clear at its centre, repeats

const float kHorizon = 400.0;  // pixels from the bottom
const float kFocal = 620.0;
const float kRadius = 352.0;   // the disc's radius on screen, pixels

// sin of a turn t in -0.5 .. 0.5 from a parabola with one correction step,
// within 0.001 of the sine.
float halfSine(float t)
{
    float y = t * (8.0 - 16.0 * abs(t));
    return y * (0.775 + 0.225 * abs(y));
}

// A sine of so many turns for the slow sways (push, bob): the parabola
// alone, within 6% of the sway, which keeps its smooth turns.
float sway(float turns)
{
    float t = turns - floor(turns + 0.5);
    return t * (8.0 - 16.0 * abs(t));
}

void main()
{
    vec2 p = texCoord * vec2(1920.0, 1080.0);
    float st = max(statetime, 0.0);
    float s = float(state);
    float beat = fract(st * 1.25);
    vec4 band = level(fft);
    float low = band.x;
    float mid = band.y;
    float high = band.w;
    float build = min(s * 0.25, 1.0);  // 0 at the start, 1 at the riser
    float fall = 1.0 - beat;
    float kick = hit(beat) * (0.6 + 0.4 * low);
    // The snare's roll speeds up with the states: quarters, eighths,
    // sixteenths, thirty-seconds, then the breath before the peak.
    float rate = s < 1.0 ? 1.0 : s < 2.0 ? 2.0 : s < 3.0 ? 4.0 : 8.0;
    float roll = step(s, 3.5) * hit(fract(st * 1.25 * rate) / rate);

    // The studio behind, slowly pushing in, always zoomed in a little so the
    // repeating picture's far edge never shows. (The layers are read in the
    // order studio, disc, floor: measured the cheapest order here.)
    float zoom = 0.957 - 0.038 * (sway(time * 0.066845) + build);
    vec2 us = texCoord * vec2(zoom, -zoom) + vec2(0.5 - 0.5 * zoom, 0.45 + 0.55 * zoom);
    vec3 studio = texture2D(texture2, us).rgb;

    // The disc: in place while the scene is wiped in, it bobs, tilts per
    // state and spins faster as the build rises, nodding with the bob. The
    // tilt away from the viewer (radians) is 0.18, 1.05, 0.55, 0.9, then 0.3
    // in the states, eased out from the last one from the downbeat on: the
    // angles and the steps between them are polynomials through those values.
    float ease = 1.0 - min(st * 0.8, 1.0);
    ease *= ease;
    float bob = sway(time * 0.41380);
    float tilt = 0.18 + s * (3.3 + s * (-3.6375 + s * (1.375 - 0.1675 * s)))
        - ease * (s * (5.5966667 + s * (-7.2366667 + s * (2.8633333 - 0.3533333 * s))))
        + 0.04 * bob;
    float tilt2 = tilt * tilt;  // cos from its series: the tilt stays under 1.1
    float facing = 1.0 + tilt2 * (-0.5 + tilt2 * (1.0 / 24.0 - tilt2 * (1.0 / 720.0)));
    // Disc coordinates in radii, squashed by the tilt.
    float dy = 610.0 + 14.0 * bob;
    vec2 d = vec2(p.x - 960.0, (p.y - dy) / facing) * (1.0 / kRadius);

    // Label and sheen: both pictures repeat, so outside the disc both reads
    // land on their centre, which is clear.
    float r2 = dot(d, d);
    vec2 dd = d * step(r2, 1.0404);
    // The spin as a turn in -0.5 .. 0.5: sine from it, cosine from the
    // quarter turn away.
    float turn = time * (0.28648 + 0.70028 * build) + absfft.x * (0.0019099 * kBandGain.x);
    turn -= floor(turn + 0.5);
    float sn = halfSine(turn);
    float cs = halfSine(0.25 - abs(turn));
    const float kL = 380.0 / 768.0;
    const float kS = 254.0 / 512.0;
    vec4 label = texture2D(texture1, vec2(cs * dd.x - sn * dd.y, -sn * dd.x - cs * dd.y) * kL + 0.5);
    vec3 sheen = texture2D(texture3, dd * vec2(kS, -kS) + 0.5).rgb;

    // The floor: dark glass on a perspective plane below the horizon with the
    // grid tile on it, fading out before its lines get thinner than a pixel
    // of the show. How many tile texels a pixel spans follows from the plane:
    // down the screen the depth z changes by z * z / kFocal per pixel, the
    // sideways position with it by the slant, across by z / kFocal; the
    // fade runs on its square, from 1.1 texels to 2.3.
    float below = kHorizon - p.y;
    float floorMask = clamp(below * (1.0 / 40.0), 0.0, 1.0);
    float z = kFocal / max(below, 1.0);
    float slant = (p.x - 960.0) * (1.0 / kFocal);
    float slant2 = slant * slant;
    float fx = slant * z;
    float z2 = z * z;
    float gridFade = clamp(1.3 - z2 * z2 * (1.0 + slant2) * (0.075773 * 0.25), 0.0, 1.0);
    // One tile is three floor units. Where the grid has faded out, read one
    // fixed texel: a minified read with scattered coordinates is the most
    // expensive kind.
    vec2 g = vec2(fx, z + time * (0.7 + 2.4 * build) + absfft.x * (0.004 * kBandGain.x)) * vec2(1.0 / 3.0, -1.0 / 3.0);
    vec3 grid = texture2D(texture0, gridFade > 0.0 ? g : vec2(0.5)).rgb;
    // A ring of light runs out over the floor from under the disc on every beat.
    float rd = length(vec2(fx, z * 0.8 - 1.92));
    float ring = min(beat * 16.0, 1.0) * fall * (0.5 + build) / (1.0 + 9.0 * abs(rd - beat * 7.0));
    float onFloor = step(0.0, below);

    // The streak a CD throws: a white band through the centre, brighter on
    // the hats; the sheen picture brings the rainbow.
    float across = dot(d, vec2(0.6442, 0.7648));
    float streak = clamp(r2 * (1.0 / 0.1125) - 0.8, 0.0, 1.0) / (1.0 + across * across * 60.0);

    // The frame as a sum: what shows round the disc (the studio, dimmed
    // under the floor's glass, the lit grid, haze, the pool of light) and
    // the disc over it. The more the disc faces up, the more studio amber
    // it catches. The renderer works channel by channel, so the weights are
    // worked out as scalars first.
    float behind = 1.0 - label.a;
    float onGlass = onFloor * behind;
    float glass = floorMask * behind;
    float lit = gridFade * (0.6 + 0.4 * low + 1.2 * ring) * glass;
    // The pool of light under the disc, an ellipse on the floor.
    float across2 = 110.0 / 70.0 - below * (1.0 / 70.0);
    float pool = 1.0 + slant2 * (2.0 * 620.0 * 620.0 / 380.0 / 380.0) + 2.0 * across2 * across2;
    float toAmber = (0.18 + 0.35 * kick) * glass / pool;
    // A flash on the downbeat of each new state: the studio's own light
    // flares up (an even amber layer over everything washed it out flat).
    float flash = ease * ease * min(build, 0.25);
    float shine = 0.8 + 0.3 * mid;
    float amberCast = (1.0 - facing) * 0.55 * shine;
    vec3 col = studio * ((0.55 + 0.25 * mid + 0.3 * kick + 0.25 * roll + 2.0 * flash) * (behind - 0.85 * glass))
        + grid * (vec3(0.34375, 0.9325, 1.0) * lit)
        + kGround * (0.595 * glass)
        + kCyan * (0.22 / (1.0 + below * 0.1) * onGlass)
        + kMagenta * (0.06 / (1.0 + below * (1.0 / 60.0)) * onGlass)
        + kAmber * toAmber
        + label.rgb * (vec3(shine) - vec3(0.0, 0.31, 0.749) * amberCast)
        + vec3(0.9, 0.95, 1.0) * (streak * label.a * (0.12 + 0.25 * high + 0.15 * kick))
        + sheen * (0.55 + 0.5 * high);

    gl_FragColor = vec4(col + dither(), 1.0);
}

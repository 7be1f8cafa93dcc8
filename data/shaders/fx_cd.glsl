#version 120
// The CD: a disc spinning under studio light above a glowing floor grid.
// The label turns with the disc; the sheen stays with the light. Each state
// tilts the disc to a new angle on the downbeat, and the build raises the
// spin, the grid's pulse and the light with every state.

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

const vec3 kGround = vec3(0.020, 0.027, 0.060);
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

mat2 rot(float a)
{
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

// The disc's tilt away from the viewer (radians) in each state.
float tiltFor(int s)
{
    if (s <= 0)
        return 0.18;
    if (s == 1)
        return 1.05;
    if (s == 2)
        return 0.55;
    return 0.85 + 0.15 * float(s - 3);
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
    float build = clamp(float(state) / 3.0, 0.0, 1.0);  // 0 at the start, 1 at the riser
    float kick = exp(-beat * 5.0) * (0.35 + 0.65 * low);

    // The studio behind, slowly pushing in; its edges are clamped by hand
    // because the picture repeats.
    float push = 1.0 + 0.04 * sin(t * 0.21) + 0.03 * build;
    vec2 us = (texCoord - vec2(0.5, 0.55)) / push + vec2(0.5, 0.55);
    us = clamp(us, vec2(0.5 / 1280.0, 0.5 / 720.0), vec2(1.0 - 0.5 / 1280.0, 1.0 - 0.5 / 720.0));
    vec3 studio = pic(texture2, us).rgb;
    vec3 col = studio * (0.5 + 0.25 * mid + 0.2 * kick * build);

    // The floor: a perspective plane below the horizon, dark glass with the
    // grid tile on it, fading out before its lines get thinner than a pixel.
    float below = kHorizon - p.y;
    float floorMask = smoothstep(0.0, 40.0, below);
    // Derivatives are taken outside the branch so every pixel has them.
    float z = kFocal / max(below, 1.0);
    vec2 fp = vec2((p.x - 960.0) / kFocal * z, z + t * (0.35 + 0.9 * build) + absfft.x * 0.004);
    vec2 g = fp / 1.6;  // one tile is 1.6 floor units
    float texels = max(length(dFdx(g)), length(dFdy(g))) * 512.0;
    if (below > 0.0) {
        vec3 grid = pic(texture0, g).rgb;
        float fade = smoothstep(2.4, 0.9, texels);
        // A ring of light runs out over the floor from under the disc on every beat.
        float d = length(vec2(fp.x, (z - 2.2) * 0.8));
        float ring = exp(-abs(d - beat * 6.0) * 2.5) * (1.0 - beat) * (0.4 + 0.8 * build);
        vec3 lit = grid * (0.55 + 0.9 * ring + 0.35 * low) * fade;
        col = mix(col, kGround * 0.7, floorMask * 0.78);
        col += lit * mix(kCyan, vec3(1.0), 0.25) * floorMask;
        // The horizon haze hides where the grid gives out.
        col += kCyan * exp(-below / 26.0) * 0.22 + kMagenta * exp(-below / 90.0) * 0.07;
    }

    // The disc. It drops in at the start, bobs, tilts per state and spins
    // faster as the build rises and the bass adds up.
    float drop = state <= 0 ? 1.0 - smoothstep(0.0, 1.6, statetime) : 0.0;
    vec2 centre = vec2(960.0, 600.0 + 14.0 * sin(t * 1.3) + 700.0 * drop * drop);
    float ease = smoothstep(0.0, 1.2, st);
    float tilt = mix(tiltFor(state - 1), tiltFor(state), ease);
    if (state <= 0)
        tilt = tiltFor(0);
    tilt += 0.04 * sin(t * 0.9);
    float roll = 0.10 * sin(t * 0.53) - 0.06 * build;
    float spin = t * (0.9 + 1.6 * build) + absfft.x * 0.012;

    vec2 d = rot(roll) * (p - centre);
    d.y /= cos(tilt);
    float rd = length(d);

    // Soft light pool cast on the floor under the disc.
    vec2 pool = (p - vec2(centre.x, kHorizon - 110.0)) / vec2(380.0, 70.0);
    col += kAmber * exp(-dot(pool, pool)) * (0.18 + 0.35 * kick) * floorMask;

    if (rd < kRadius * 1.02) {
        vec2 ul = rot(spin) * d * (380.0 / kRadius) / 768.0 + 0.5;
        vec4 label = pic(texture1, ul);
        vec2 uo = rot(0.15 * sin(t * 0.4)) * d * (254.0 / kRadius) / 512.0 + 0.5;
        vec4 sheen = pic(texture3, uo);

        // Light falls from the upper left; the more the disc faces up, the
        // more it catches the studio's amber.
        float facing = cos(tilt);
        vec3 shade = mix(kAmber * 0.55 + 0.45, vec3(1.0), facing);
        vec3 disc = label.rgb * shade * (0.8 + 0.3 * mid);

        // The streak a CD throws: a band through the centre, rainbow along the radius.
        vec2 n = d / kRadius;
        float ang = -0.7 + 0.3 * sin(t * 0.37);
        float across = dot(n, vec2(-sin(ang), cos(ang)));
        float streak = exp(-across * across * 40.0) * smoothstep(0.3, 0.45, length(n));
        vec3 rainbow = 0.5 + 0.5 * cos(6.2832 * (length(n) * 1.6 + vec3(0.0, 0.33, 0.67) - t * 0.05));
        disc += rainbow * streak * label.a * (0.35 + 0.5 * high + 0.3 * kick);
        disc += sheen.rgb * (0.9 + 0.8 * high);

        col = col * (1.0 - label.a) + disc;
    }

    // Flash on the downbeat of each new state.
    col += kAmber * 0.25 * exp(-st * 4.0) * step(1.0, float(state));

    col += (hash(gl_FragCoord.xy) - hash(gl_FragCoord.yx + 17.0)) / 255.0;
    gl_FragColor = vec4(col, 1.0);
}

#version 120
// Scene 1: the group's logo, lit through its normal map. A cyan light
// sweeps across the bevel and pools on the nebula behind; later a magenta
// light joins, the halo comes up with the chords and the
// highlights flash on the kick.

uniform sampler2D texture0;  // mvt.png: logo colour and coverage
uniform sampler2D texture1;  // mvt2.png: glow halo, same registration
uniform sampler2D texture2;  // mvtnormal.png: normal (rgb) and height (a)
uniform sampler2D texture3;  // introbg.png: nebula, mirrored repeat
uniform float time;
uniform int state;
uniform float statetime;
uniform vec4 fft;
uniform vec3 absfft;
uniform vec2 resolution;
varying vec2 texCoord;

const vec3 GROUND0 = vec3(0.020, 0.027, 0.059);
const vec3 CYAN = vec3(0.125, 0.910, 1.000);
const vec3 MAGENTA = vec3(1.000, 0.169, 0.839);

vec4 picture(sampler2D t, vec2 uv)
{
    return texture2D(t, vec2(uv.x, 1.0 - uv.y));
}

float level(float band)
{
    return band / (band + 3.0);
}

float dither()
{
    return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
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

// Diffuse and specular light of a point light at lp on a surface point sp
// with normal n, falling off with distance in the picture plane.
vec2 shade(vec3 lp, vec3 sp, vec3 n)
{
    vec3 l = lp - sp;
    float fall = 1.0 / (1.0 + 5.0 * dot(l.xy, l.xy));
    l *= inversesqrt(dot(l, l));
    vec3 h = l + vec3(0.0, 0.0, 1.0);
    float spec = max(dot(n, h), 0.0) * inversesqrt(dot(h, h));
    spec *= spec;
    spec *= spec;
    spec *= spec;
    spec *= spec;
    spec *= spec;  // a 32nd power: a tight highlight on the bevel
    return vec2(max(dot(n, l), 0.0), spec) * fall;
}

void main()
{
    float aspect = resolution.x / resolution.y;
    vec2 p = (texCoord - 0.5) * vec2(aspect, 1.0);
    float st = float(state);
    float stage = clamp(st - 1.0 + clamp(statetime * 2.5, 0.0, 1.0), 0.0, 3.0);
    float kick = level(fft.x);
    float mid = level(fft.y);
    float hats = level(fft.w);

    // The logo, 1024x512, drawn about its own size, drifting closer.
    float width = 1.02 + 0.03 * wave(time * 0.35);
    vec2 uv = p / vec2(width, width * 0.5) + 0.5;
    // Outside the logo's picture every read takes one clear (and flat) corner
    // texel, which the renderer finds in its cache.
    vec2 inside = step(vec2(0.0), uv) * step(uv, vec2(1.0));
    uv = mix(vec2(0.002), uv, inside.x * inside.y);

    // The lights: the first sweeps to and fro across the word, the second
    // circles the emblem; their speed follows the music's running sum.
    float phase = time * 0.55 + absfft.y * 0.002;
    vec3 l1 = vec3(0.62 * wave(phase), 0.16 * wave(phase * 1.7 + 1.5707963), 0.16);
    vec3 l2 = vec3(-0.27 + 0.22 * wave(time * 1.3 + 1.5707963), 0.22 * wave(time * 1.3), 0.12);
    float second = min(stage, 1.0);
    vec3 c1 = mix(CYAN, vec3(0.8, 0.95, 1.0), 0.3) * (0.9 + 0.8 * kick);
    vec3 c2 = MAGENTA * second * (0.6 + 0.6 * mid);

    // Ground: the nebula, dim, in pools of the same lights.
    vec3 bg = picture(texture3, p * 0.55 + 0.5 + vec2(time * 0.006, 0.0)).rgb;
    vec2 g1 = p - l1.xy, g2 = p - l2.xy;
    vec3 pools = c1 / (1.0 + 14.0 * dot(g1, g1)) + c2 / (1.0 + 14.0 * dot(g2, g2));
    vec3 ground = max(bg * (0.22 + 0.7 * pools), GROUND0 * 0.5);

    // The halo sits between ground and logo and breathes with the chords.
    vec4 halo = picture(texture1, uv);
    ground += halo.rgb * (0.25 + 0.5 * second + 0.9 * mid * (0.3 + 0.25 * stage));

    // The bevelled logo, lit through its normal map.
    vec4 logo = picture(texture0, uv);
    vec4 nm = picture(texture2, uv);
    vec3 n = nm.rgb * 2.0 - 1.0;
    vec3 sp = vec3(p, nm.a * 0.03);
    vec2 s1 = shade(l1, sp, n);
    vec2 s2 = shade(l2, sp, n);
    vec3 lit = logo.rgb * (0.16 + 1.2 * (s1.x * c1 + s2.x * c2));
    lit += logo.a * (s1.y * c1 + s2.y * c2) * (1.2 + 1.5 * hats);

    // The logo comes up out of the dark in the scene's first seconds.
    float reveal = smoothstep(-0.2, 1.0, statetime + max(st, 0.0) * 4.0);
    vec3 col = ground * (1.0 - logo.a) + lit * reveal + ground * logo.a * (1.0 - reveal);

    gl_FragColor = vec4(col + dither() / 255.0, 1.0);
}

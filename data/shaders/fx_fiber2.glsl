#version 120
// Scene 3: fibres and cables. The song travels as light: pulses of colour
// race along the bundle of fibres, the RGB line shoots across as streaks of
// signal, and the thick cables sweep past in front, catching the light on
// their rims. Each state raises the pace; the last one rushes forward.

uniform sampler2D texture0;  // introbg.png: nebula, mirrored repeat
uniform sampler2D texture1;  // nocables1a.png: front cables
uniform sampler2D texture2;  // nocables1b.png: glowing fibres behind
uniform sampler2D texture3;  // rgbline.png: horizontal RGB light line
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

// sin x (radians) from a parabola with one correction step, within 0.001:
// for the per-pixel waves, where the built-in function costs several times
// as much on the software renderer.
float wave(float x)
{
    float t = x * 0.15915494;
    t -= floor(t + 0.5);                  // -0.5 .. 0.5 of a turn
    float y = 8.0 * t - 16.0 * t * abs(t);
    return y + 0.225 * (y * abs(y) - y);
}

void main()
{
    float aspect = resolution.x / resolution.y;
    vec2 p = (texCoord - 0.5) * vec2(aspect, 1.0);
    float st = float(state);
    float stage = clamp(st - 1.0 + clamp(statetime * 2.5, 0.0, 1.0), 0.0, 3.0);
    float kick = level(fft.x);
    float mid = level(fft.y);
    float mid2 = level(fft.z);
    float hats = level(fft.w);

    // The camera drifts and, in the last state, pushes in.
    float push = 1.0 + 0.05 * smoothstep(1.0, 2.0, stage) * (1.0 + sin(time * 0.8));
    vec2 drift = vec2(sin(time * 0.21), cos(time * 0.17)) * 0.012;
    // Both layers are 16:9 like the screen; they are zoomed just enough that
    // the drift never shows their edges.
    vec2 toback = vec2(1.0 / aspect, 1.0) / (1.06 * push);
    vec2 tofront = vec2(1.0 / aspect, 1.0) / (1.10 * push * push);
    vec2 back = (p + drift * 0.6) * toback + 0.5;
    vec2 front = (p + drift * 1.6) * tofront + 0.5;

    vec3 col = picture(texture0, p * 0.5 + 0.5 + drift * 0.3).rgb * 0.45;
    col = max(col, GROUND0);

    // Pulses run left to right along the fibres, each fibre at its own
    // phase (the phase follows the height), faster with every state.
    vec4 fibres = picture(texture2, back);
    float speed = 0.45 + 0.25 * stage;
    float along = back.x * 3.0 - time * speed * 2.0 - absfft.y * 0.003 + 0.6 * wave(back.y * 23.0);
    float k = 1.0 - fract(along);
    k *= k;
    float pulse = k * k * k * abs(fract(back.y * 9.7 + time * 0.16) * 2.0 - 1.0);
    vec3 pulsecol = mix(CYAN, MAGENTA, 0.5 + 0.5 * wave(floor(along) * 2.3 + stage));
    col += fibres.rgb * (0.45 + 0.3 * mid2);
    col += fibres.a * pulsecol * pulse * (1.0 + 1.5 * mid) * (0.6 + 0.25 * stage);

    // Streaks of signal: the RGB line, once above and once below the middle,
    // each on its own cycle, brighter on the kick.
    float side = p.y > 0.0 ? 1.0 : -1.0;
    float cycle = fract(time * (0.35 + 0.12 * stage) + 0.5 * step(0.0, p.y));
    float x0 = mix(-2.2, 2.2, cycle) * side;
    vec2 luv = vec2((p.x - x0) / 2.4 + 0.5, (abs(p.y) - 0.2 - 0.05 * side) / 0.07 + 0.5);
    vec4 streak = picture(texture3, luv);
    col += streak.rgb * (0.5 + 1.2 * kick) * min(stage + 0.4, 1.0);

    // The cables in front, their rims flashing with the kick.
    vec4 cables = picture(texture1, front);
    vec3 rim = cables.rgb * (1.0 + (0.6 * kick + 0.4 * hats) * smoothstep(0.3, 0.9, cables.g));
    col = col * (1.0 - cables.a) + rim;

    // Depth: the rim of the frame falls off.
    col *= 1.0 - 0.35 * dot(p, p);

    gl_FragColor = vec4(col + dither() / 255.0, 1.0);
}

#version 120
// Scene 5: neon hands playing. A pair of wireframe hands (the picture and
// its mirror image) over moving neon; they strike in turn, call and answer,
// one beat each, and each strike lights a flare above the fingers. In the
// last state both hands strike on every beat.

uniform sampler2D texture0;  // neon1.png: cyan waves, mirrored repeat
uniform sampler2D texture1;  // neon2.png: magenta lattice, mirrored repeat
uniform sampler2D texture2;  // wirehand3a.png: fingers raised (cyan)
uniform sampler2D texture3;  // wirehand3b.png: fingers down (magenta)
uniform sampler2D texture4;  // flare2.png: lens flare, clamps to its edge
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
// Beats per unit of state time.
const float BEATS = 1.25;
// The hand picture is 768x1024, drawn 0.95 of the screen high.
const float HAND_HEIGHT = 0.95;
const float HAND_WIDTH = 0.95 * 0.75;
const float HAND_X = 0.40;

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

void main()
{
    float aspect = resolution.x / resolution.y;
    vec2 p = (texCoord - 0.5) * vec2(aspect, 1.0);
    float st = float(state);
    float stage = clamp(st - 1.0 + clamp(statetime * 2.5, 0.0, 1.0), 0.0, 3.0);
    float kick = level(fft.x);
    float mid = level(fft.y);
    float hats = level(fft.w);

    // Which hand: the right one is the picture, the left its mirror.
    float right = step(0.0, p.x);
    float beat = statetime * BEATS;
    float f = fract(beat);
    float odd = mod(floor(beat), 2.0);
    // Call and answer: the right hand on even beats, the left on odd ones;
    // before the first state change only the kick makes them twitch, and in
    // the last state both strike together.
    float turn = mix(1.0 - odd, odd, 1.0 - right);
    float together = smoothstep(2.0, 3.0, stage);
    float playing = min(stage, 1.0);
    float hit = exp(-f * 5.0) * max(turn, together) * playing + kick * 0.35 * (1.0 - playing);
    hit = clamp(hit, 0.0, 1.0);

    // Ground: the two neon pictures drifting against each other, dimmed so
    // the hands stay readable; the lattice comes up with the chords.
    vec2 n1 = p * 0.9 + vec2(time * 0.03, wave(time * 0.2) * 0.1);
    vec2 n2 = p * vec2(0.8, 0.8) - vec2(time * 0.02, absfft.y * 0.0008);
    vec3 neon = picture(texture0, n1 + 0.5).rgb * (0.20 + 0.12 * kick);
    neon += picture(texture1, n2 + 0.5).rgb * (0.06 + 0.2 * mid) * (0.5 + 0.25 * stage);
    vec3 col = max(neon * (1.0 - 0.45 * length(p)), GROUND0);

    // The hand, pushed down a little on its strike.
    float sway = 0.012 * wave(time * 1.7 + right * 2.0);
    vec2 h = vec2(abs(p.x) - HAND_X - sway, p.y + 0.5 - 0.01 + 0.012 * hit);
    vec2 uv = vec2(h.x / HAND_WIDTH + 0.5, h.y / HAND_HEIGHT);
    // The hands fill a column each; outside it one clear corner texel.
    vec2 inhand = step(vec2(0.0), uv) * step(uv, vec2(1.0));
    vec2 huv = mix(vec2(0.002), uv, inhand.x * inhand.y);
    vec4 up = picture(texture2, huv);
    vec4 down = picture(texture3, huv);
    vec4 hand = mix(up, down, smoothstep(0.1, 0.7, hit));
    float glow = 0.9 + 0.5 * hit + 0.2 * hats;
    col = col * (1.0 - hand.a * 0.85) + hand.rgb * glow;

    // The flare above the fingertips (about (384, 250) in the picture).
    vec2 tip = vec2(HAND_X, -0.5 + 0.01 + (1.0 - 250.0 / 1024.0) * HAND_HEIGHT);
    float size = 0.55 * (0.5 + hit) * (1.0 + 0.3 * kick);
    vec2 fuv = (vec2(abs(p.x) - sway, p.y) - tip) / vec2(size * 1.6, size) + 0.5;
    // Away from the flare every pixel reads one black corner texel (cached).
    vec2 inside = step(vec2(0.0), fuv) * step(fuv, vec2(1.0));
    vec4 flare = picture(texture4, mix(vec2(0.002), fuv, inside.x * inside.y));
    col += flare.rgb * hit * (0.7 + 0.6 * hats) * mix(vec3(1.0), mix(CYAN, MAGENTA, right), 0.3);

    gl_FragColor = vec4(col + dither() / 255.0, 1.0);
}

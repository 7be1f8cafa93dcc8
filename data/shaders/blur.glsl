#version 120
// Glow: light above a threshold spreads into a halo around it. Each pixel
// takes one close tap (about 4 pixels out) and one far tap (about 15); the
// four pixels of every 2x2 block mirror both taps across the axes, so over a
// block the glow gathers from eight points all round the light and the eye
// sees a soft round halo rather than copies of it. The taps' offsets are in
// pixels of the 1920x1080 frame (fractions of the picture), so the halo
// keeps its size at any picture size.

uniform sampler2D texture0;  // the frame
uniform sampler2D texture1;  // noise (not read)
uniform sampler2D texture2;  // noise (not read)
uniform float time;          // not read
uniform float value;         // not read

const float kThreshold = 0.45;  // light above this glows

void main()
{
    vec3 c = texture2D(texture0, texCoord).rgb;
    // +1 or -1 on each axis, from the pixel's place in its 2x2 block of the
    // 1920x1080 frame's pixels (of the picture's own pixels when it is
    // smaller), so the halo has the same weave at any size: the block's
    // second column or row is the second half of a period of two of them.
    // The pixel's centre is texCoord * resolution (gl_FragCoord costs the
    // renderer more).
    vec2 s = step(0.5, fract(texCoord * (resolution * (0.5 / max(resolution.y * (1.0 / 1080.0), 1.0))))) * 2.0 - 1.0;
    vec3 near = texture2D(texture0, texCoord + s * vec2(4.0 / 1920.0, 2.0 / 1080.0)).rgb;
    vec3 far = texture2D(texture0, texCoord + s.yx * vec2(7.0 / 1920.0, -13.0 / 1080.0)).rgb;
    vec3 glow = max(near - kThreshold, 0.0) * 0.54 + max(far - kThreshold, 0.0) * 0.36;
    gl_FragColor = vec4(c + glow, 1.0);
}

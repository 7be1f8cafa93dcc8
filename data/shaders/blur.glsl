#version 120
// Glow: the bright parts of the frame spread into a soft halo. The halo is
// gathered from a spiral of taps turned by a fixed noise pattern per pixel,
// so a few taps give a smooth glow instead of ghost copies, and the pattern
// stays put from frame to frame. Offsets are in units of the show's
// resolution, so the glow looks the same at any target size.

uniform vec2 resolution;
uniform sampler2D texture0; // the frame
uniform sampler2D texture1; // noise
uniform sampler2D texture2; // noise
uniform float time;
uniform float value;
varying vec2 texCoord;

const int kTaps = 12;
const float kRadius = 30.0;      // pixels at 1920 x 1080
const float kThreshold = 0.50;   // light above this glows
const float kStrength = 0.85;

void main()
{
    vec3 c = texture2D(texture0, texCoord).rgb;

    // A fixed turn per pixel from the noise picture, read at texel centres.
    vec4 n = texture2D(texture1, (floor(gl_FragCoord.xy) + 0.5) / 256.0);
    float turn = n.r * 6.2832;
    vec2 px = 1.0 / resolution;

    vec3 glow = vec3(0.0);
    float total = 0.0;
    for (int i = 0; i < kTaps; i++) {
        float fi = float(i) + n.g;
        float r = kRadius * sqrt(fi / float(kTaps));
        float a = turn + fi * 2.39996;  // the golden angle spreads the taps evenly
        vec2 o = vec2(cos(a), sin(a)) * r;
        vec3 s = texture2D(texture0, texCoord + o * px).rgb;
        float w = exp(-r * r / (0.45 * kRadius * kRadius));
        glow += max(s - kThreshold, 0.0) * w;
        total += w;
    }
    glow /= total;

    gl_FragColor = vec4(c + glow * kStrength * 1.6, 1.0);
}

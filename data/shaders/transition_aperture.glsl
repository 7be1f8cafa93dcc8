#version 120
// Aperture: a six-bladed iris, turning as it moves, opens from the centre
// onto the incoming scene. A ring of light traces the blades' edge.
//
// It serves the show's record, the iris opening ("mode" 1): "mode" is not
// read, and nothing draws the closing form. The hexagon is the largest of
// three distances to lines through the centre: exact inside, and outside
// its corners the light keeps the corner's point instead of rounding it.

uniform sampler2D texture0;  // outgoing scene (frame buffer: upright, no flip)
uniform sampler2D texture1;  // incoming scene
uniform float blend;         // 0: outgoing only .. 1: incoming only

// Apothem that covers the whole screen, corners included (the half diagonal
// is 1.02 of the screen height).
const float kCover = 1.06;
// Half width of the light on the edge, in pixels.
const float kLight = 17.0;

void main()
{
    // At blend 0 (every frame of a scene) the incoming picture is read at
    // one texel, from the cache.
    vec4 a = texture2D(texture0, texCoord);
    vec4 b = texture2D(texture1, blend > 0.0 ? texCoord : vec2(0.5));
    // The blades turn 1.2 radians (clockwise) over the move: cosine and
    // sine by their series, within 0.004 at the full turn.
    float t = blend * 1.2;
    float t2 = t * t;
    float co = (t2 * (1.0 / 24.0) - 0.5) * t2 + 1.0;
    float si = ((t2 * (1.0 / 120.0) - 1.0 / 6.0) * t2 + 1.0) * t;
    // Normals of the edges at 90 and 30 degrees, turned; the third one (150)
    // is their difference. Distances in pixels from the centre.
    vec2 n1 = vec2(si, co);
    vec2 n2 = vec2(0.8660254 * co + 0.5 * si, 0.5 * co - 0.8660254 * si);
    float d1 = texCoord.x * (1920.0 * n1.x) + (texCoord.y * (1080.0 * n1.y) - (960.0 * n1.x + 540.0 * n1.y));
    float d2 = texCoord.x * (1920.0 * n2.x) + (texCoord.y * (1080.0 * n2.y) - (960.0 * n2.x + 540.0 * n2.y));
    float h = max(abs(d1 - d2), max(abs(d1), abs(d2)));
    // Apothem: -2 at blend 0 (no pixel inside), past the corners at 1.
    float r = blend * (kCover * 1080.0 + 4.0) - 2.0;
    float m = clamp(r + 0.5 - h, 0.0, 1.0);
    float q = h * (1.0 / kLight) - r * (1.0 / kLight);
    float g = max(1.0 - q * q, 0.0);
    vec3 c = mix(a.rgb, b.rgb, m) + kCyan * (g * g * (3.2 * blend * (1.0 - blend)));
    gl_FragColor = vec4(c, 1.0);
}

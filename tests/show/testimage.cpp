/*
 * Writes a complete little show into a folder and can have it packed into an image. Colours, event
 * times and music samples come from small formulas, and WriteShowFiles fills the files from the
 * same functions that tests call for their expected values, so both sides change together. The
 * catalogue's macro lists supply the shader file names.
 */
#include "tests/show/testimage.h"

#include <lodepng.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include <string.h>

#include "demo/catalogue.h"
#include "tests/testutil.h"

namespace showtest {

// With blend 0 the result is texture0, with 1 it is texture1; 0.25 gives three quarters of
// texture0 and one quarter of texture1.
const char* const kMixShader = "#version 120\n"
                               "uniform sampler2D texture0;\n"
                               "uniform sampler2D texture1;\n"
                               "uniform float blend;\n"
                               "varying vec2 texCoord;\n"
                               "void main() { gl_FragColor = mix(texture2D(texture0, texCoord), "
                               "texture2D(texture1, texCoord), blend); }\n";

namespace {

// The catalogue's shader files by the name of their global, and each
// scene's program by name: the test show gives every scene its own file.
struct ShaderName {
    const char* global;
    const char* file;
};
#define SHADER_NAME(file, global) {#global, file},
const ShaderName kShaderNames[] = {CATALOGUE_SHADERS(SHADER_NAME)};
#undef SHADER_NAME
// Keeps just the program column, in catalogue order, so the array index is the scene number.
#define SCENE_PROGRAM(name, program, ...) #program,
const char* const kScenePrograms[] = {CATALOGUE_SCENES(SCENE_PROGRAM)};
#undef SCENE_PROGRAM
static_assert(sizeof kScenePrograms / sizeof kScenePrograms[0] == kScenes, "a program a scene");

// The transition into event 1: a wipe (transition 3, four units long).
const int kWipe = 3;

// Used for post and blur, so these passes hand on the picture they sample unchanged.
const char* const kCopy = "#version 120\n"
                          "uniform sampler2D texture0;\n"
                          "varying vec2 texCoord;\n"
                          "void main() { gl_FragColor = texture2D(texture0, texCoord); }\n";


// Builds 16-bit stereo PCM in memory, four bytes a frame, low byte first whatever the machine's
// own order. The byte count has to fit the header's 32-bit size fields.
std::string wav(long long frames)
{
    std::string d;
    auto u32 = [&d](unsigned v) {
        for (int i = 0; i < 4; i++)
            d += (char)(v >> (8 * i));
    };
    auto u16 = [&d](unsigned v) {
        d += (char)v;
        d += (char)(v >> 8);
    };
    unsigned bytes = (unsigned)(frames * 4);
    d += "RIFF";
    // The RIFF size leaves out its own first eight bytes: 36 bytes of header remain, then the
    // samples.
    u32(36 + bytes);
    d += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    d += "data";
    u32(bytes);
    for (long long f = 0; f < frames; f++) {
        short s = MusicSample(f);
        u16((unsigned short)s);
        u16((unsigned short)s);
    }
    return d;
}

}  // namespace

// Goes from scene to program name to file, matching the two catalogue lists by the text of the
// global's name.
std::string SceneFile(int k)
{
    if (k < 0 || k >= kScenes)
        return "";
    for (const ShaderName& s : kShaderNames)
        if (strcmp(s.global, kScenePrograms[k]) == 0)
            return s.file;
    return "";
}

int EventStartUnits(int k)
{
    // Scene 0 alone for eight units, then one unit a scene; event 1 (after
    // the wipe) takes two.
    return k == 0 ? 0 : k == 1 ? 8 : 8 + k;
}

void SceneColour(int k, unsigned char rgb[3])
{
    // Red wraps from k = 12 on (260 becomes 4), but green falls from 240 to 15 over k = 0..15
    // without wrapping, so it alone keeps the scenes distinct.
    rgb[0] = (unsigned char)(20 * (k + 1));
    rgb[1] = (unsigned char)(240 - 15 * k);
    rgb[2] = (unsigned char)(k % 2 ? 200 : 40);
}

short MusicSample(long long f)
{
    // A tone with a slow ramp, so that every frame's value differs from its
    // neighbours' and a shifted cut shows.
    return (short)(12000.0 * sin(2 * M_PI * 441.0 * f / kRate) + (f % 1000) * 7);
}

double EventStartSeconds(int k)
{
    // Two stored units a script unit; the clock counts half frames in steps
    // of 1504 at the start tempo.
    return EventStartUnits(k) * 2.0 * 1504 * 2 / kRate;
}

std::string SmallPng(unsigned char r, unsigned char g, unsigned char b)
{
    std::vector<unsigned char> px;
    for (int i = 0; i < 4; i++) {
        px.push_back(r);
        px.push_back(g);
        px.push_back(b);
        px.push_back(255);
    }
    unsigned char* out = nullptr;
    size_t size = 0;
    lodepng_encode32(&out, &size, px.data(), 2, 2);
    // The size is passed because PNG data contains zero bytes; the encoder's buffer is ours to
    // free once copied.
    std::string s((const char*)out, size);
    free(out);
    return s;
}

// After the first failed write the remaining ones are skipped and the result is false; files
// already written stay in the folder.
bool WriteShowFiles(const std::string& dir)
{
    using testutil::WriteFile;
    bool ok = WriteFile(dir + "/post.glsl", std::string(kCopy)) &&
              WriteFile(dir + "/blur.glsl", std::string(kCopy)) &&
              WriteFile(dir + "/transition_dissolve.glsl", std::string(kMixShader)) &&
              WriteFile(dir + "/transition_linearwipe.glsl", std::string(kMixShader));
    for (int k = 0; k < kScenes; k++) {
        unsigned char c[3];
        SceneColour(k, c);
        char text[256];
        snprintf(text, sizeof text,
                 "#version 120\nvoid main() { gl_FragColor = vec4(%d.0, %d.0, %d.0, 255.0) / 255.0; }\n",
                 c[0], c[1], c[2]);
        // An empty name means the catalogue lists no file for the scene's program, which fails the
        // whole show.
        ok = ok && !SceneFile(k).empty() && WriteFile(dir + "/" + SceneFile(k), std::string(text));
    }
    ok = ok && WriteFile(dir + "/clock.png", SmallPng(255, 255, 255)) &&
         WriteFile(dir + "/noise.png", SmallPng(128, 128, 128)) &&
         WriteFile(dir + "/dot.png", SmallPng(0, 0, 255));
    std::string timing = "# test show\n";
    // Runs one past the last scene to write the end marker as well.
    for (int k = 0; k <= kScenes; k++) {
        char line[64];
        // Event 1 becomes "event 1 8 0 3"; the other events have 0 as their last number, no wipe.
        snprintf(line, sizeof line, "event %d %d 0 %d\nstate 0 0\n", k, EventStartUnits(k),
                 k == 1 ? kWipe : 0);
        timing += line;
    }
    ok = ok && WriteFile(dir + "/timing.dat", timing);
    ok = ok && WriteFile(dir + "/oskav.wav", wav(kMusicFrames));
    return ok;
}

std::string OskavPath()
{
    return OSKAV_PLAYER;
}

std::string CorepackPath()
{
    return OSKAV_COREPACK;
}

// The quotes let both paths contain spaces. The packer's output is shown just when it exits with a
// status other than 0.
bool PackImage(const std::string& dir, const std::string& image)
{
    std::string out;
    int status = testutil::RunCommand("'" + CorepackPath() + "' pack '" + dir + "' '" + image + "'", &out);
    if (status != 0)
        fprintf(stderr, "corepack failed: %s\n", out.c_str());
    return status == 0;
}

}  // namespace showtest

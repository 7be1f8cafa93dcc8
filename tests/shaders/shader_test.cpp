// The show's shader files, each with the prelude as the loader puts it
// before them: each one builds cleanly against the default vertex shader
// (Mesa and glslangValidator), every scene reads each picture its scene
// gives it and the music, and the transitions start and end on their two
// pictures exactly.

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

#include "demo/resources.h"
#include "demo/scenes.h"
#include "gfx/gfx.h"
#include "gfx/shaderlog.h"
#include "tests/testutil.h"

namespace {

struct ShaderFile {
    const char* name;
    int units;  // texture units the pass binds for it (scenes: its pictures); -1 unknown
    bool scene;
};

// What the show gives each catalogue shader: a scene's program the pictures
// its entry of the scene table puts on units 0..n-1, the blur and post
// passes their input on unit 0, a transition its two frame buffers on units
// 0 and 1.
ShaderFile Describe(const char* name, const int* global)
{
    for (int i = 0; i < SCENES_NUMSCENES; i++)
        if (SceneShader(i) == global)
            return {name, SceneUnits(i), true};
    if (global == &shader_post || global == &shader_blur)
        return {name, 1, false};
    if (strncmp(name, "transition_", 11) == 0)
        return {name, 2, false};
    return {name, -1, false};
}

// The catalogue's shaders in its order.
std::vector<ShaderFile> CatalogueFiles()
{
    std::vector<ShaderFile> files;
#define DESCRIBE_SHADER(file, global) files.push_back(Describe(file, &global));
    CATALOGUE_SHADERS(DESCRIBE_SHADER)
#undef DESCRIBE_SHADER
    return files;
}

std::string ShaderPath(const char* name)
{
    return testutil::SourceDir() + "/data/shaders/" + name;
}

// What the loader builds from a shader file: its text with the prelude; ""
// when the file is missing or empty.
std::string ShaderText(const char* name)
{
    std::string own = testutil::ReadFile(ShaderPath(name));
    std::string prelude = testutil::ReadFile(ShaderPath("prelude.glsl"));
    if (own.empty() || prelude.empty())
        return "";
    char* joined = gfx_withprelude(own.c_str(), prelude.c_str());
    std::string text = joined;
    free(joined);
    return text;
}

// One hidden window and context for the whole test program.
// GLFW's last complaint, for the failure message.
std::string glfw_error;

void OnGlfwError(int code, const char* text)
{
    glfw_error = std::to_string(code) + ": " + (text ? text : "");
}

// A context for compiling. The virtual display is shared with other test
// processes opening and closing windows; a refused connection is tried again
// a few times before the context counts as missing.
bool OpenContext()
{
    static int state = 0;  // 0 not tried, 1 open, -1 failed
    if (state != 0)
        return state == 1;
    state = -1;
    glfwSetErrorCallback(OnGlfwError);
    GLFWwindow* window = nullptr;
    for (int attempt = 0; attempt < 5 && window == nullptr; attempt++) {
        if (attempt > 0)
            usleep(200 * 1000);
        if (!glfwInit())
            continue;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        window = glfwCreateWindow(64, 64, "shader test", nullptr, nullptr);
        if (window == nullptr)
            glfwTerminate();
    }
    if (window == nullptr)
        return false;
    glfwMakeContextCurrent(window);
    if (glewInit() != GLEW_OK)
        return false;
    state = 1;
    return true;
}

struct Built {
    GLuint program = 0;
    bool compiled = false;
    bool linked = false;
    std::string log;  // every compiler and linker message, labelled
};

std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? length : 0, '\0');
    if (length > 0)
        glGetShaderInfoLog(shader, length, nullptr, &log[0]);
    return log.c_str();
}

Built Build(const std::string& fragment_text)
{
    Built b;
    GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    const char* v = vv_default;
    const char* f = fragment_text.c_str();
    glShaderSource(vs, 1, &v, nullptr);
    glShaderSource(fs, 1, &f, nullptr);
    glCompileShader(vs);
    glCompileShader(fs);
    GLint ok_v = 0, ok_f = 0;
    glGetShaderiv(vs, GL_COMPILE_STATUS, &ok_v);
    glGetShaderiv(fs, GL_COMPILE_STATUS, &ok_f);
    b.compiled = ok_v && ok_f;
    std::string vlog = ShaderLog(vs), flog = ShaderLog(fs);
    if (!vlog.empty())
        b.log += "vertex: " + vlog;
    if (!flog.empty())
        b.log += "fragment: " + flog;
    b.program = glCreateProgram();
    glAttachShader(b.program, fs);
    glAttachShader(b.program, vs);
    glLinkProgram(b.program);
    GLint linked = 0;
    glGetProgramiv(b.program, GL_LINK_STATUS, &linked);
    b.linked = linked != 0;
    GLint length = 0;
    glGetProgramiv(b.program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
        std::string plog(length, '\0');
        glGetProgramInfoLog(b.program, length, nullptr, &plog[0]);
        b.log += "program: " + std::string(plog.c_str());
    }
    return b;
}

// Uniforms the linker kept: the ones the shader's output depends on.
std::set<std::string> ActiveUniforms(GLuint program)
{
    std::set<std::string> names;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; i++) {
        char name[128] = {0};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, (GLuint)i, sizeof name, nullptr, &size, &type, name);
        names.insert(name);
    }
    return names;
}

void PrintTo(const ShaderFile& f, std::ostream* os)
{
    *os << f.name;
}

class ShaderFileTest : public ::testing::TestWithParam<ShaderFile> {};

std::string ParamName(const ::testing::TestParamInfo<ShaderFile>& info)
{
    std::string n = info.param.name;
    n = n.substr(0, n.find('.'));
    return n;
}

TEST_P(ShaderFileTest, BuildsOnMesaWithAnEmptyLog)
{
    std::string text = ShaderText(GetParam().name);
    ASSERT_FALSE(text.empty()) << "missing or empty: " << ShaderPath(GetParam().name);
    ASSERT_TRUE(OpenContext()) << "no OpenGL context (run under scripts/with-display.sh): " << glfw_error;
    Built b = Build(text);
    EXPECT_TRUE(b.compiled);
    EXPECT_TRUE(b.linked);
    EXPECT_EQ(b.log, "");
    glDeleteProgram(b.program);
}

TEST_P(ShaderFileTest, PassesGlslangValidatorLinkedWithTheVertexShader)
{
    std::string text = ShaderText(GetParam().name);
    ASSERT_FALSE(text.empty()) << "missing or empty: " << ShaderPath(GetParam().name);
    testutil::TempDir dir;
    // The validator takes each stage from the file's extension.
    ASSERT_TRUE(testutil::WriteFile(dir.file("default.vert"), std::string(vv_default)));
    ASSERT_TRUE(testutil::WriteFile(dir.file("shader.frag"), text));
    std::string out;
    int status = testutil::RunCommand(
        "glslangValidator -l '" + dir.file("default.vert") + "' '" + dir.file("shader.frag") + "'", &out);
    EXPECT_EQ(status, 0) << out;
}

// Every picture the scene table puts on a unit, and the music, must reach
// the output: the linker drops uniforms the picture does not depend on.
TEST_P(ShaderFileTest, ReadsEveryTextureItIsGiven)
{
    const ShaderFile& file = GetParam();
    ASSERT_GE(file.units, 0) << file.name << " is neither a scene's, a pass's nor a transition's";
    std::string text = ShaderText(file.name);
    ASSERT_FALSE(text.empty()) << "missing or empty: " << ShaderPath(file.name);
    ASSERT_TRUE(OpenContext()) << glfw_error;
    Built b = Build(text);
    ASSERT_TRUE(b.linked) << b.log;
    std::set<std::string> active = ActiveUniforms(b.program);
    for (int unit = 0; unit < file.units; unit++)
        EXPECT_TRUE(active.count("texture" + std::to_string(unit))) << "texture" << unit << " unused";
    if (file.scene) {
        EXPECT_TRUE(active.count("time")) << "does not move with time";
        EXPECT_TRUE(active.count("state") || active.count("statetime")) << "ignores its states";
        EXPECT_TRUE(active.count("fft") || active.count("spectrum") || active.count("absfft"))
            << "does not hear the music";
    }
    glDeleteProgram(b.program);
}

INSTANTIATE_TEST_SUITE_P(AllFiles, ShaderFileTest, ::testing::ValuesIn(CatalogueFiles()), ParamName);

// ---------------------------------------------------------------- transitions

const int kW = 96, kH = 54;

// Draws one full-target quad with the current program into the bound
// target's w x h pixels, unbinds the program and reads the pixels back.
std::vector<unsigned char> DrawAndRead(int w, int h)
{
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glUseProgram(0);
    std::vector<unsigned char> out((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

GLuint MakeTexture(const std::vector<unsigned char>& rgba, int w = kW, int h = kH)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // As the show's frame buffers: sampled pixel for pixel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return t;
}

// Two different busy pictures: gradients, a pattern and odd low bits, so a
// transition that rounds, offsets or flips its input shows it.
std::vector<unsigned char> Picture(int seed, int w = kW, int h = kH)
{
    std::vector<unsigned char> px((size_t)w * h * 4);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            unsigned char* p = &px[((size_t)y * w + x) * 4];
            p[0] = (unsigned char)(x * 255 / (w - 1));
            p[1] = (unsigned char)((y * 37 + seed * 91) % 256);
            p[2] = (unsigned char)(((x ^ y) * 13 + seed * 50) % 256);
            p[3] = 255;
        }
    }
    return px;
}

struct Transition {
    const char* file;
    int mode;
    float custom;
};

// The file of the catalogue shader whose program global is global ("" for none).
const char* FileOf(const int* global)
{
#define FILE_OF(file, shader) \
    if (global == &shader)    \
        return file;
    CATALOGUE_SHADERS(FILE_OF)
#undef FILE_OF
    return "";
}

// The transitions as the show registers them (the catalogue's list, each
// distinct record once), and every transition program of the catalogue in
// its plain mode (mode 0, custom 0) too, whether the show registers it so
// or not: the shaders serve the show's records, and any record must still
// start and end on its pictures.
std::vector<Transition> Transitions()
{
    std::vector<Transition> all;
    auto add = [&all](const Transition& t) {
        for (const Transition& o : all)
            if (strcmp(o.file, t.file) == 0 && o.mode == t.mode && o.custom == t.custom)
                return;
        all.push_back(t);
    };
#define SHOW_RECORD(program, duration, mode, smoothwidth, custom, placement) \
    add({FileOf(&program), mode, custom});
    CATALOGUE_TRANSITIONS(SHOW_RECORD)
#undef SHOW_RECORD
#define PLAIN_MODE(file, global)               \
    if (strncmp(file, "transition_", 11) == 0) \
        add({file, 0, 0.0f});
    CATALOGUE_SHADERS(PLAIN_MODE)
#undef PLAIN_MODE
    return all;
}

void PrintTo(const Transition& t, std::ostream* os)
{
    *os << t.file << " mode " << t.mode << " custom " << t.custom;
}

class TransitionTest : public ::testing::TestWithParam<Transition> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenContext()) << glfw_error;
        ASSERT_EQ(strncmp(GetParam().file, "transition_", 11), 0)
            << "a registered transition draws with " << GetParam().file;
        std::string text = ShaderText(GetParam().file);
        ASSERT_FALSE(text.empty());
        built_ = Build(text);
        ASSERT_TRUE(built_.linked) << built_.log;
        MakeTargets(kW, kH);
    }

    // The two pictures on units 0 and 1 and the target, all w x h.
    void MakeTargets(int w, int h)
    {
        if (fbo_) {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            glDeleteFramebuffersEXT(1, &fbo_);
            GLuint t[3] = {tex_from_, tex_to_, target_};
            glDeleteTextures(3, t);
        }
        w_ = w;
        h_ = h;
        from_ = Picture(1, w, h);
        to_ = Picture(2, w, h);
        glActiveTexture(GL_TEXTURE1);
        tex_to_ = MakeTexture(to_, w, h);
        glActiveTexture(GL_TEXTURE0);
        tex_from_ = MakeTexture(from_, w, h);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffersEXT(1, &fbo_);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo_);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, target_, 0);
        ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), (GLenum)GL_FRAMEBUFFER_COMPLETE_EXT);
        glBindTexture(GL_TEXTURE_2D, tex_from_);
    }

    void TearDown() override
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDeleteFramebuffersEXT(1, &fbo_);
        GLuint t[3] = {tex_from_, tex_to_, target_};
        glDeleteTextures(3, t);
        glDeleteProgram(built_.program);
    }

    // Draws the transition over the whole target the way the show's pass
    // does (a quad whose texture coordinates run (0,0) lower-left to (1,1))
    // and reads the result back, bottom row first like the inputs.
    std::vector<unsigned char> Render(float blend)
    {
        GLuint prog = built_.program;
        glUseProgram(prog);
        glUniform1i(glGetUniformLocation(prog, "texture0"), 0);
        glUniform1i(glGetUniformLocation(prog, "texture1"), 1);
        glUniform2f(glGetUniformLocation(prog, "resolution"), 1920.0f, 1080.0f);
        glUniform1f(glGetUniformLocation(prog, "blend"), blend);
        glUniform1f(glGetUniformLocation(prog, "timingProgress"), blend);
        glUniform1f(glGetUniformLocation(prog, "sintime"), blend);
        glUniform1f(glGetUniformLocation(prog, "curvetime"), blend);
        glUniform1f(glGetUniformLocation(prog, "time"), 3.0f);
        glUniform1f(glGetUniformLocation(prog, "custom"), GetParam().custom);
        glUniform1i(glGetUniformLocation(prog, "mode"), GetParam().mode);
        glUniform3f(glGetUniformLocation(prog, "color"), 1.0f, 1.0f, 1.0f);
        return DrawAndRead(w_, h_);
    }

    static int DifferingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
                n++;
        return n;
    }

    Built built_;
    std::vector<unsigned char> from_, to_;
    GLuint tex_from_ = 0, tex_to_ = 0, target_ = 0, fbo_ = 0;
    int w_ = kW, h_ = kH;
};

std::string TransitionName(const ::testing::TestParamInfo<Transition>& info)
{
    std::string n = info.param.file;
    if (n.rfind("transition_", 0) == 0 && n.find('.') != std::string::npos)
        n = n.substr(11, n.find('.') - 11);  // drop "transition_" and ".glsl"
    else
        n = "not_a_transition_" + std::to_string(info.index);
    n += "_mode" + std::to_string(info.param.mode);
    if (info.param.custom != 0.0f)
        n += info.param.custom < 0 ? "_minus" + std::to_string((int)-info.param.custom)
                                   : "_" + std::to_string((int)info.param.custom);
    return n;
}

// At the show's own size too: the shaders work in pixels of the 1920x1080
// frame, and the centre rows and columns, where shapes meet, exist only there.
TEST_P(TransitionTest, StartsOnTheOutgoingPictureAndEndsOnTheIncoming)
{
    for (int full = 0; full < 2; full++) {
        if (full)
            MakeTargets(1920, 1080);
        EXPECT_EQ(DifferingPixels(Render(0.0f), from_), 0) << w_ << "x" << h_;
        EXPECT_EQ(DifferingPixels(Render(1.0f), to_), 0) << w_ << "x" << h_;
    }
}

// Half way the picture is neither of the two, and it changes a little at a
// time: a small step of blend moves few pixels far (no pop).
TEST_P(TransitionTest, MovesSmoothlyThroughTheMiddle)
{
    std::vector<unsigned char> half = Render(0.5f);
    EXPECT_GT(DifferingPixels(half, from_), kW * kH / 10);
    EXPECT_GT(DifferingPixels(half, to_), kW * kH / 10);

    int jumps = 0;
    std::vector<unsigned char> before = Render(0.0f);
    for (int step = 1; step <= 40; step++) {
        std::vector<unsigned char> now = Render(step / 40.0f);
        int far = 0;
        for (size_t i = 0; i < now.size(); i += 4) {
            int d = 0;
            for (int c = 0; c < 3; c++)
                d = std::max(d, std::abs((int)now[i + c] - (int)before[i + c]));
            if (d > 96)
                far++;
        }
        // A wipe may move its edge across a few columns per step; nothing
        // may change most of the picture by a large amount at once.
        jumps = std::max(jumps, far);
        before = now;
    }
    EXPECT_LT(jumps, kW * kH / 3);
}

INSTANTIATE_TEST_SUITE_P(Show, TransitionTest, ::testing::ValuesIn(Transitions()), TransitionName);

// ---------------------------------------------------------------- the credits' atlas

// The credits read their cards from one atlas (unit 2) of seven cells of 256
// rows, the title's on top, each cell transparent along its edges as texgen
// draws it. A state shows its own cell, and nothing of the cells around it
// leaks in at the card's top and bottom edges or in its reflection.
class CreditsAtlasTest : public ::testing::Test {
protected:
    static const int kCells = 7, kCellRows = 256, kAtlasW = 64;
    // The whole height of the frame at a column every 20 pixels: the card's
    // edges are a row or two of the 1920x1080 frame.
    static const int kTargetW = 96, kTargetH = 1080;

    void SetUp() override
    {
        ASSERT_TRUE(OpenContext()) << glfw_error;
        std::string text = ShaderText("fx_credits.glsl");
        ASSERT_FALSE(text.empty());
        built_ = Build(text);
        ASSERT_TRUE(built_.linked) << built_.log;
        // The neon on units 0, 1 and 3: black, so that only the cards light.
        std::vector<unsigned char> black((size_t)kW * kH * 4, 0);
        for (int unit : {0, 1, 3}) {
            glActiveTexture(GL_TEXTURE0 + unit);
            neon_[unit == 3 ? 2 : unit] = MakeTexture(black);
        }
        glActiveTexture(GL_TEXTURE2);
        glGenTextures(1, &atlas_);
        glBindTexture(GL_TEXTURE_2D, atlas_);
        // As the player sets the picture up: filtered, clamped to its
        // transparent border.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        glActiveTexture(GL_TEXTURE0);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTargetW, kTargetH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffersEXT(1, &fbo_);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo_);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, target_, 0);
        ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), (GLenum)GL_FRAMEBUFFER_COMPLETE_EXT);
    }

    void TearDown() override
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDeleteFramebuffersEXT(1, &fbo_);
        GLuint t[5] = {neon_[0], neon_[1], neon_[2], atlas_, target_};
        glDeleteTextures(5, t);
        glDeleteProgram(built_.program);
    }

    // An atlas whose cells marked in lit are white over their whole inside
    // (every row but their first and last) and the others transparent.
    void FillAtlas(const std::vector<bool>& lit)
    {
        std::vector<unsigned char> px((size_t)kAtlasW * kCells * kCellRows * 4, 0);
        for (int cell = 0; cell < kCells; cell++)
            for (int row = 1; lit[cell] && row < kCellRows - 1; row++)
                for (int x = 1; x < kAtlasW - 1; x++)
                    memset(&px[((size_t)(cell * kCellRows + row) * kAtlasW + x) * 4], 255, 4);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kAtlasW, kCells * kCellRows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     px.data());
        glActiveTexture(GL_TEXTURE0);
    }

    // The scene at a state, long after its card has swept in.
    std::vector<unsigned char> Render(int state)
    {
        GLuint prog = built_.program;
        glUseProgram(prog);
        for (int unit = 0; unit < 4; unit++)
            glUniform1i(glGetUniformLocation(prog, ("texture" + std::to_string(unit)).c_str()), unit);
        glUniform2f(glGetUniformLocation(prog, "resolution"), 1920.0f, 1080.0f);
        glUniform1f(glGetUniformLocation(prog, "time"), 3.0f);
        glUniform1i(glGetUniformLocation(prog, "state"), state);
        glUniform1f(glGetUniformLocation(prog, "statetime"), 2.0f);
        glUniform3f(glGetUniformLocation(prog, "absfft"), 0.0f, 0.0f, 0.0f);
        glUniform4f(glGetUniformLocation(prog, "fft"), 0.0f, 0.0f, 0.0f, 0.0f);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo_);
        return DrawAndRead(kTargetW, kTargetH);
    }

    // Pixels that differ, and the lowest and highest frame row among them.
    static int Differ(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int* low,
                      int* high)
    {
        int n = 0;
        *low = kTargetH;
        *high = -1;
        for (size_t i = 0; i < a.size(); i += 4)
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
                n++;
                int row = (int)(i / 4 / kTargetW);
                *low = std::min(*low, row);
                *high = std::max(*high, row);
            }
        return n;
    }

    Built built_;
    GLuint neon_[3] = {0, 0, 0}, atlas_ = 0, target_ = 0, fbo_ = 0;
};

TEST_F(CreditsAtlasTest, EachStateShowsItsOwnCellAndNothingOfItsNeighbours)
{
    FillAtlas(std::vector<bool>(kCells, false));
    std::vector<std::vector<unsigned char>> dark;
    for (int state = 0; state < kCells; state++)
        dark.push_back(Render(state));
    for (int state = 0; state < kCells; state++) {
        SCOPED_TRACE(testing::Message() << "state " << state);
        // Its own cell lit: the card and its reflection show.
        std::vector<bool> own(kCells, false);
        own[state] = true;
        FillAtlas(own);
        int low = 0, high = 0;
        int shown = Differ(Render(state), dark[state], &low, &high);
        EXPECT_GT(shown, kTargetW * 200) << "the card of the state does not show";
        EXPECT_LT(high - low, 600) << "the card spreads over rows " << low << ".." << high;
        // Every other cell lit: nothing of them shows, not even at the
        // card's edges, where a read that strays out of the cell's rows
        // would pick up its neighbour.
        std::vector<bool> others(kCells, true);
        others[state] = false;
        FillAtlas(others);
        EXPECT_EQ(Differ(Render(state), dark[state], &low, &high), 0)
            << "other cells show between rows " << low << " and " << high;
    }
}

}  // namespace

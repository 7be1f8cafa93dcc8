// Shader programs: handles, the compiler and linker log lines, uniforms set
// by name, deletion, and handles that name no program.

#include <limits.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/gfx/gfxtest.h"

namespace {

using gfxtest::BeginCapture;
using gfxtest::EndCapture;
using gfxtest::GetInt;
using gfxtest::QuietShader;

class ShaderTest : public gfxtest::GfxTest {};

const char* kUniforms = "#version 120\n"
                        "varying vec2 texCoord;\n"
                        "uniform int count;\n"
                        "uniform float level;\n"
                        "uniform vec2 size;\n"
                        "uniform vec3 tint;\n"
                        "uniform vec4 bands;\n"
                        "void main() {\n"
                        "gl_FragColor = vec4(tint, level) + bands + vec4(size, texCoord) * float(count);\n"
                        "}\n";

// Mesa keeps compiled shaders in a disk cache and gives a cached shader an
// empty log, so a text compiled in an earlier run would print no line: make
// every text seen by the log tests new.
static std::string Fresh(const char* text)
{
    static int serial = 0;
    std::string s = text;
    size_t eol = s.find('\n') + 1;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char tag[96];
    snprintf(tag, sizeof tag, "// %d %ld %ld %d\n", (int)getpid(), (long)now.tv_sec, (long)now.tv_nsec,
             ++serial);
    return s.insert(eol, tag);
}

static GLint LinkStatus(int handle)
{
    GLint status = 0;
    glGetProgramiv(GFX_shader[handle].program, GL_LINK_STATUS, &status);
    return status;
}

TEST_F(ShaderTest, HandlesAreGivenOutInOrderAndAMissingTextUsesNone)
{
    int first = GFX_numshaders;
    int a = QuietShader(gfxtest::kTexCoordShader);
    EXPECT_EQ(a, first);

    const struct {
        const char* vertex;
        const char* fragment;
    } missing[] = {{vv_default, nullptr}, {nullptr, gfxtest::kTexCoordShader}, {nullptr, nullptr}};
    for (const auto& m : missing) {
        BeginCapture();
        int h = GFX_InitShader(m.vertex, m.fragment);
        printf("|");
        std::string out = EndCapture();
        EXPECT_EQ(h, -1);
        // No line break: the next message continues the line.
        EXPECT_EQ(out, "Either vertex shader or fragment shader file not found.|");
        EXPECT_EQ(GFX_numshaders, first + 1);
    }

    int b = QuietShader(gfxtest::kTexCoordShader);
    EXPECT_EQ(b, first + 1);
    EXPECT_EQ(GFX_numshaders, first + 2);
    EXPECT_TRUE(LinkStatus(a));
    EXPECT_TRUE(LinkStatus(b));
    EXPECT_NE(GFX_shader[a].program, GFX_shader[b].program);
    GLint attached = 0;
    glGetProgramiv(GFX_shader[b].program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2);
}

TEST_F(ShaderTest, LogsAreReportedAndTheHandleStillServes)
{
    const struct {
        const char* name;
        const char* fragment;
        bool compile_line;  // "Shader <fragment object>,fragmentshader,compiler error: ..."
        bool link_line;     // "Program <program object>,link error: ..."
        bool links;
    } cases[] = {
        {"warning only",
         "#version 120\n#extension GL_OSKAV_nothing : warn\nvarying vec2 texCoord;\n"
         "void main() { gl_FragColor = vec4(texCoord, 0.0, 1.0); }\n",
         true, false, true},
        {"compile error", "#version 120\nvoid main() { gl_FragColor = undeclared; }\n", true, true, false},
        {"link error",
         "#version 120\nvarying vec3 unwritten;\nvoid main() { gl_FragColor = vec4(unwritten, 1.0); }\n",
         false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int before = GFX_numshaders;
        BeginCapture();
        int h = GFX_InitShader(vv_default, Fresh(c.fragment).c_str());
        std::string out = EndCapture();
        ASSERT_EQ(h, before);
        EXPECT_EQ(GFX_numshaders, before + 1);
        EXPECT_EQ(LinkStatus(h) != 0, c.links);

        std::string compile =
            "Shader " + std::to_string(GFX_shader[h].fragment) + ",fragmentshader,compiler error: ";
        std::string link = "Program " + std::to_string(GFX_shader[h].program) + ",link error: ";
        size_t at = out.find(compile);
        EXPECT_EQ(at == 0, c.compile_line) << out;
        EXPECT_EQ(out.find(link) != std::string::npos, c.link_line) << out;
        EXPECT_EQ(out.find("vertexshader"), std::string::npos) << out;
        if (c.compile_line) {
            EXPECT_GT(out.find('\n'), compile.size()) << "empty log: " << out;
        }
        if (!c.links) {
            EXPECT_NE(out.find("Error validating shader " + std::to_string(GFX_shader[h].program) + "\n"),
                      std::string::npos)
                << out;
        }

        // The handle is used like any other; a program that did not link
        // cannot become current (OpenGL refuses it), one with warnings can.
        GFX_UnbindShader();
        GFX_BindShader(h);
        EXPECT_EQ((GLuint)GetInt(GL_CURRENT_PROGRAM), c.links ? GFX_shader[h].program : 0u);
        GFX_SetShaderUniform1f(h, "anything", 1.0f);
        GFX_UnbindShader();
        EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
}

TEST_F(ShaderTest, VertexShaderLogCarriesItsLabel)
{
    BeginCapture();
    int h = GFX_InitShader(Fresh("#version 120\nvoid main() { gl_Position = nothing; }\n").c_str(),
                           gfxtest::kTexCoordShader);
    std::string out = EndCapture();
    std::string head = "Shader " + std::to_string(GFX_shader[h].vertex) + ",vertexshader,compiler error: ";
    EXPECT_EQ(out.compare(0, head.size(), head), 0) << out;
}

TEST_F(ShaderTest, SettersReachTheirUniformsAndLeaveTheProgramCurrent)
{
    int h = QuietShader(kUniforms);
    int other = QuietShader(kUniforms);
    GLuint program = GFX_shader[h].program;
    auto uniform = [&](const char* name, float* out) {
        glGetUniformfv(program, glGetUniformLocation(program, name), out);
    };

    GFX_BindShader(other);
    GFX_SetShaderUniform1i(h, "count", 7);
    EXPECT_EQ((GLuint)GetInt(GL_CURRENT_PROGRAM), program);
    GLint count = 0;
    glGetUniformiv(program, glGetUniformLocation(program, "count"), &count);
    EXPECT_EQ(count, 7);

    float v[4] = {};
    GFX_UnbindShader();
    GFX_SetShaderUniform1f(h, "level", 0.25f);
    EXPECT_EQ((GLuint)GetInt(GL_CURRENT_PROGRAM), program);
    uniform("level", v);
    EXPECT_EQ(v[0], 0.25f);

    GFX_SetShaderUniform2f(h, "size", 1920.0f, 1080.0f);
    uniform("size", v);
    EXPECT_EQ(v[0], 1920.0f);
    EXPECT_EQ(v[1], 1080.0f);

    GFX_SetShaderUniform3f(h, "tint", 0.5f, -1.5f, 3.0f);
    uniform("tint", v);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], -1.5f);
    EXPECT_EQ(v[2], 3.0f);

    GFX_SetShaderUniform4f(h, "bands", 1.0f, 2.0f, 3.0f, 4.0f);
    uniform("bands", v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[3], 4.0f);

    // The other program of the same text kept its own values.
    GLuint second = GFX_shader[other].program;
    glGetUniformfv(second, glGetUniformLocation(second, "level"), v);
    EXPECT_EQ(v[0], 0.0f);

    // A name the program lacks: nothing printed, program current all the same.
    GFX_UnbindShader();
    BeginCapture();
    GFX_SetShaderUniform1f(h, "absent", 9.0f);
    GFX_SetShaderUniform3f(h, "spectrum", 1, 2, 3);
    EXPECT_EQ(EndCapture(), "");
    EXPECT_EQ((GLuint)GetInt(GL_CURRENT_PROGRAM), program);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    GFX_UnbindShader();
}

TEST_F(ShaderTest, HandlesOutsideTheTableNameNoProgram)
{
    int h = QuietShader(kUniforms);
    GLuint program = GFX_shader[h].program;
    GFX_SetShaderUniform1f(h, "level", 0.5f);
    const int invalid[] = {-1,     GFX_numshaders, GFX_numshaders + 1, GFX_MAXSHADERS - 1, GFX_MAXSHADERS,
                           100000, INT_MIN};
    for (int bad : invalid) {
        SCOPED_TRACE(bad);
        // Binding binds no program, even over one that was current.
        GFX_BindShader(h);
        GFX_BindShader(bad);
        EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);

        // Setting a uniform changes nothing: not the current program, not a value.
        GFX_BindShader(h);
        BeginCapture();
        GFX_SetShaderUniform1i(bad, "count", 3);
        GFX_SetShaderUniform1f(bad, "level", 9.0f);
        GFX_SetShaderUniform2f(bad, "size", 9.0f, 9.0f);
        GFX_SetShaderUniform3f(bad, "tint", 9.0f, 9.0f, 9.0f);
        GFX_SetShaderUniform4f(bad, "bands", 9.0f, 9.0f, 9.0f, 9.0f);
        GFX_DeleteShader(bad);
        EXPECT_EQ(EndCapture(), "");
        EXPECT_EQ((GLuint)GetInt(GL_CURRENT_PROGRAM), program);
        float v = 0;
        glGetUniformfv(program, glGetUniformLocation(program, "level"), &v);
        EXPECT_EQ(v, 0.5f);
        EXPECT_TRUE(glIsProgram(program));
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
    GFX_UnbindShader();
}

TEST_F(ShaderTest, DeletedProgramsAreGoneAndTheirHandlesNotReused)
{
    int h = QuietShader(gfxtest::kTexCoordShader);
    s_shader objects = GFX_shader[h];
    int count = GFX_numshaders;
    GFX_DeleteShader(h);
    EXPECT_FALSE(glIsProgram(objects.program));
    EXPECT_FALSE(glIsShader(objects.vertex));
    EXPECT_FALSE(glIsShader(objects.fragment));
    EXPECT_EQ(GFX_numshaders, count);
    EXPECT_EQ(QuietShader(gfxtest::kTexCoordShader), count);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Draws the handle's program over the whole of frame buffer fb and gives the
// colour it left in the middle.
static void DrawAndRead(int handle, int fb, unsigned char rgba[4])
{
    GFX_SetFrameBuffer(fb);
    GFX_BindShader(handle);
    GFX_DrawQuad(0, 0, gfxtest::kWidth, gfxtest::kHeight, 0, 0, 1, 1);
    GFX_UnbindShader();
    gfxtest::ReadPixel(fb, gfxtest::kFbWidth / 2, gfxtest::kFbHeight / 2, rgba);
}

// A reload gives the program new uniform locations; the locations the record
// kept for the old program must not be used on the new one.
TEST_F(ShaderTest, ReloadThatMovesAUniformStillSetsIt)
{
    const char* first = "#version 120\nuniform float level;\n"
                        "void main() { gl_FragColor = vec4(level, 0.0, 0.0, 1.0); }\n";
    // Two more uniforms around it, both used, so that "level" lands elsewhere.
    const char* moved = "#version 120\nuniform float aaa;\nuniform float level;\nuniform float zzz;\n"
                        "void main() { gl_FragColor = vec4(level, aaa, zzz, 1.0); }\n";
    int h = QuietShader(first);
    GFX_SetShaderUniform1f(h, "level", 0.25f);
    unsigned char px[4];
    DrawAndRead(h, fb(0), px);
    EXPECT_NEAR(px[0], 64, 1);

    GLint before = glGetUniformLocation(GFX_shader[h].program, "level");
    ASSERT_EQ(GFX_ReplaceShader(h, vv_default, moved, nullptr, 0, nullptr, nullptr), 1);
    GLint after = glGetUniformLocation(GFX_shader[h].program, "level");
    ASSERT_NE(after, before) << "the reload must move the uniform for this test to mean anything";

    GFX_SetShaderUniform1f(h, "level", 0.75f);
    DrawAndRead(h, fb(0), px);
    EXPECT_NEAR(px[0], 191, 1);
    EXPECT_EQ(px[1], 0) << "aaa received the value";
    EXPECT_EQ(px[2], 0) << "zzz received the value";

    // And back: the first text again, where "level" has its first place.
    ASSERT_EQ(GFX_ReplaceShader(h, vv_default, first, nullptr, 0, nullptr, nullptr), 1);
    GFX_SetShaderUniform1f(h, "level", 0.5f);
    DrawAndRead(h, fb(0), px);
    EXPECT_NEAR(px[0], 128, 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Each program is made current only when it is not already, and each name
// is looked up once per program: the counts of glUseProgram and
// glGetUniformLocation calls step by step.
TEST_F(ShaderTest, ProgramsAreBoundAndUniformsLookedUpOnlyWhenNeeded)
{
    int a = QuietShader(kUniforms);
    int b = QuietShader(kUniforms);
    int c = -1;
    GFX_UnbindShader();
    struct Step {
        const char* what;
        std::function<void()> run;
        int binds;
        int lookups;
        std::function<int()> current;  // the handle whose program must be current, -1 for none
    } steps[] = {
        {"first settings on a",
         [&] {
             GFX_SetShaderUniform1f(a, "level", 0.5f);
             GFX_SetShaderUniform2f(a, "size", 1.0f, 2.0f);
             GFX_SetShaderUniform1i(a, "count", 3);
         },
         1, 3, [&] { return a; }},
        {"the same names again",
         [&] {
             GFX_SetShaderUniform1f(a, "level", 0.25f);
             GFX_SetShaderUniform2f(a, "size", 3.0f, 4.0f);
             GFX_SetShaderUniform1i(a, "count", 1);
         },
         0, 0, [&] { return a; }},
        {"binding a while it is current", [&] { GFX_BindShader(a); }, 0, 0, [&] { return a; }},
        {"b, then a again",
         [&] {
             GFX_SetShaderUniform1f(b, "level", 0.125f);
             GFX_SetShaderUniform1f(a, "level", 0.75f);
         },
         2, 1, [&] { return a; }},
        {"a name a lacks, twice",
         [&] {
             GFX_SetShaderUniform1f(a, "absent", 1.0f);
             GFX_SetShaderUniform1f(a, "absent", 2.0f);
         },
         0, 1, [&] { return a; }},
        {"unbinding twice, binding a twice",
         [&] {
             GFX_UnbindShader();
             GFX_UnbindShader();
             GFX_BindShader(a);
             GFX_BindShader(a);
         },
         2, 0, [&] { return a; }},
        {"a rebuilt, the same names",
         [&] {
             ASSERT_EQ(GFX_ReplaceShader(a, vv_default, kUniforms, nullptr, 0, nullptr, nullptr), 1);
             GFX_SetShaderUniform1f(a, "level", 0.5f);
             GFX_SetShaderUniform2f(a, "size", 5.0f, 6.0f);
         },
         1, 2, [&] { return a; }},
        {"b deleted while current, a new program bound",
         [&] {
             GFX_BindShader(b);
             GFX_DeleteShader(b);
             c = QuietShader(kUniforms);
             GFX_SetShaderUniform1f(c, "level", 0.5f);
         },
         2, 1, [&] { return c; }},
        {"a built-in program, then a",
         [&] {
             GFX_BindBuiltinShader(GFX_BUILTIN_BLACK);
             GFX_BindBuiltinShader(GFX_BUILTIN_BLACK);
             GFX_SetShaderUniform1f(a, "level", 0.5f);
         },
         2, 0, [&] { return a; }},
    };
    // The built-in program is made before counting: its first use looks up
    // its own uniform.
    GFX_BindBuiltinShader(GFX_BUILTIN_BLACK);
    GFX_UnbindShader();
    for (Step& step : steps) {
        SCOPED_TRACE(step.what);
        int binds = GFX_ProgramBinds();
        int lookups = GFX_UniformLookups();
        step.run();
        EXPECT_EQ(GFX_ProgramBinds() - binds, step.binds);
        EXPECT_EQ(GFX_UniformLookups() - lookups, step.lookups);
        int current = step.current();
        EXPECT_EQ((GLuint)GetInt(GL_CURRENT_PROGRAM), current >= 0 ? GFX_shader[current].program : 0u);
    }
    // The values went where they were meant to, through the kept locations.
    GLuint program = GFX_shader[a].program;
    float v[2] = {0, 0};
    glGetUniformfv(program, glGetUniformLocation(program, "size"), v);
    EXPECT_EQ(v[0], 5.0f);
    EXPECT_EQ(v[1], 6.0f);
    glGetUniformfv(program, glGetUniformLocation(program, "level"), v);
    EXPECT_EQ(v[0], 0.5f);
    GFX_UnbindShader();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ShaderTest, FullTableIsRefusedWithALine)
{
    int saved = GFX_numshaders;
    const char* tiny = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    BeginCapture();
    while (GFX_numshaders < GFX_MAXSHADERS)
        GFX_InitShader(vv_default, tiny);
    EndCapture();
    BeginCapture();
    int h = GFX_InitShader(vv_default, tiny);
    std::string out = EndCapture();
    EXPECT_EQ(h, -1);
    EXPECT_EQ(GFX_numshaders, GFX_MAXSHADERS);
    EXPECT_EQ(out, "cannot create shader program: all 128 are in use\n");
    // Give the table back to the other tests of this process; the programs stay.
    GFX_numshaders = saved;
}

}  // namespace

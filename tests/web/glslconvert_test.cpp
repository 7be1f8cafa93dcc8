// The GLSL 1.20 -> GLSL ES 3.00 fragment shader converter: single rewrites,
// line numbers (the prelude's "#line" directives too), and every shader of
// the show accepted by glslangValidator as ES 3.00.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/glslconvert.h"
#include "gfx/shaderlog.h"
#include "tests/testutil.h"

namespace {

using testutil::RunCommand;
using testutil::TempDir;

// The converted text without its header, which ends with the #line directive.
std::string Body(const std::string& converted)
{
    size_t at = converted.find("#line 1\n");
    return at == std::string::npos ? "" : converted.substr(at + 8);
}

// Runs glslangValidator on text as a fragment shader; its output in log.
bool Validates(const std::string& text, std::string* log)
{
    TempDir dir;
    std::string path = dir.file("shader.frag");
    EXPECT_TRUE(testutil::WriteFile(path, text));
    return RunCommand("glslangValidator '" + path + "'", log) == 0;
}

TEST(GlslConvertTest, RewritesLineByLine)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"varying vec2 texCoord;", "in vec2 texCoord;"},
        {"gl_FragColor = texture2D(t, uv);", "oskav_FragColor = texture(t, uv);"},
        {"vec4 c = textureCube(s, d) + texture2DProj(t, p);", "vec4 c = texture(s, d) + textureProj(t, p);"},
        // Names that ES 3.00 keeps for itself, as variables and as functions.
        {"float layout = 1.0; uint u;", "float oskav_layout = 1.0; oskav_uint u;"},
        {"float round(float x) { return floor(x + 0.5); }",
         "float oskav_round(float x) { return floor(x + 0.5); }"},
        {"vec3 texture = vec3(0.0);", "vec3 oskav_texture = vec3(0.0);"},
        // Longer names, numbers and names inside numbers stay as they are.
        {"float texture2Dx = 1.5e-3 + 2E+4 + .5 + 0x1F;", "float texture2Dx = 1.5e-3 + 2E+4 + .5 + 0x1F;"},
        {"int my_layout = layouts;", "int my_layout = layouts;"},
        {"#define PIC(t, uv) texture2D(t, vec2(uv.x, 1.0 - uv.y))",
         "#define PIC(t, uv) texture(t, vec2(uv.x, 1.0 - uv.y))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Body(glsl_fragment_to_es300(c.in)), c.out) << c.in;
}

TEST(GlslConvertTest, TheHeaderComesFirstAndTheSourceVersionLineGoes)
{
    std::string out = glsl_fragment_to_es300("// lead\n  #  version 120\nvoid main() {}\n");
    EXPECT_EQ(out.rfind("#version 300 es\n", 0), 0u) << out;
    EXPECT_EQ(Body(out), "// lead\n\nvoid main() {}\n");
    EXPECT_EQ(out.find("120"), std::string::npos) << out;
    // A text without a final line break keeps it missing.
    EXPECT_EQ(Body(glsl_fragment_to_es300("#version 120\nvoid main() {}")), "\nvoid main() {}");
}

// The compiler's messages name the author's lines: an error on line 5 of the
// source is reported on line 5.
TEST(GlslConvertTest, CompilerMessagesNameTheSourceLines)
{
    const char* source = "#version 120\n"
                         "varying vec2 texCoord;\n"
                         "uniform sampler2D texture0;\n"
                         "void main() {\n"
                         "    gl_FragColor = texture2D(texture0, texCoord) + undefined_name;\n"
                         "}\n";
    std::string log;
    EXPECT_FALSE(Validates(glsl_fragment_to_es300(source), &log));
    EXPECT_NE(log.find("0:5:"), std::string::npos) << log;
}

// A shader with the prelude keeps naming the same places once converted:
// GLSL 1.20 numbers the line after "#line n" n + 1, ES 3.00 n.
TEST(GlslConvertTest, LineDirectivesNameTheSameLinesInEs300)
{
    struct Case {
        const char* name;
        const char* shader;
        const char* prelude;
        const char* place;  // "source:line" of the complaint
    };
    const Case cases[] = {
        {"fault in the prelude's third line", "#version 120\nvoid main() { gl_FragColor = kTint; }\n",
         "const vec4 kTint = vec4(1.0);\n\nfloat broken = ;\n", "1:3:"},
        {"fault in the shader's third line", "#version 120\n\nvoid main() { gl_FragColor = missing; }\n",
         "const vec4 kTint = vec4(1.0);\n", "0:3:"},
        {"shader without a version line", "void main()\n{ gl_FragColor = missing; }\n", "float a = 1.0;\n",
         "0:2:"},
    };
    for (const Case& c : cases) {
        char* joined = gfx_withprelude(c.shader, c.prelude);
        std::string converted = glsl_fragment_to_es300(joined);
        free(joined);
        std::string log;
        EXPECT_FALSE(Validates(converted, &log)) << c.name;
        EXPECT_NE(log.find(std::string("ERROR: ") + c.place), std::string::npos) << c.name << "\n" << log;
    }
    // The directive's number alone changes; its source-string number and
    // other text stay.
    EXPECT_EQ(Body(glsl_fragment_to_es300("#line 0 1\n  # line 7\n#line 12 0 // back\n#lines 3\n")),
              "#line 1 1\n  # line 8\n#line 13 0 // back\n#lines 3\n");
}

std::vector<std::string> ShaderFiles()
{
    std::vector<std::string> names;
    std::string dir = testutil::SourceDir() + "/data/shaders";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".glsl") == 0)
            names.push_back(dir + "/" + name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Each with the prelude before it, as the loader builds it.
TEST(GlslConvertTest, EveryShaderOfTheShowValidatesAsEs300)
{
    std::vector<std::string> files = ShaderFiles();
    std::string prelude_file = testutil::SourceDir() + "/data/shaders/prelude.glsl";
    std::string prelude = testutil::ReadFile(prelude_file);
    ASSERT_FALSE(prelude.empty()) << prelude_file;
    files.erase(std::remove(files.begin(), files.end(), prelude_file), files.end());
    ASSERT_EQ(files.size(), 22u);
    for (const std::string& file : files) {
        std::string own = testutil::ReadFile(file);
        ASSERT_FALSE(own.empty()) << file;
        char* joined = gfx_withprelude(own.c_str(), prelude.c_str());
        std::string source = joined;
        free(joined);
        std::string converted = glsl_fragment_to_es300(source.c_str());
        std::string body = Body(converted);
        EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), std::count(source.begin(), source.end(), '\n'))
            << file;
        std::string log;
        EXPECT_TRUE(Validates(converted, &log)) << file << "\n" << log;
    }
}

}  // namespace

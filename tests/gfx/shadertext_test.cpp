// Shader texts without OpenGL: the prelude put in after a shader's version
// line with the "#line" directives that keep both texts' line numbers, and
// the place a compiler's first complaint names, in each driver's format.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "gfx/shaderlog.h"

namespace {

std::string WithPrelude(const char* source, const char* prelude)
{
    char* joined = gfx_withprelude(source, prelude);
    std::string text = joined != nullptr ? joined : "(null)";
    free(joined);
    return text;
}

TEST(ShaderTextTest, ThePreludeGoesAfterTheVersionLineWithLineDirectives)
{
    struct Case {
        const char* name;
        const char* source;
        const char* prelude;
        const char* joined;
    };
    // GLSL 1.20 numbers the line after "#line n s" n + 1: the prelude's
    // first line is 1 of string 1, the shader's lines keep their numbers in
    // string 0.
    const Case cases[] = {
        {"version line first", "#version 120\nvoid main() {}\n", "float a;\nfloat b;\n",
         "#version 120\n#line 0 1\nfloat a;\nfloat b;\n#line 1 0\nvoid main() {}\n"},
        {"no version line", "void main() {}\n", "float a;\n", "#line 0 1\nfloat a;\n#line 0 0\nvoid main() {}\n"},
        {"prelude without a final line break", "#version 120\nvoid main() {}\n", "float a;",
         "#version 120\n#line 0 1\nfloat a;\n#line 1 0\nvoid main() {}\n"},
        {"version line alone, no line break", "#version 120", "float a;\n",
         "#version 120\n#line 0 1\nfloat a;\n#line 1 0\n"},
        {"blanks round the directive", "  #  version 120  \r\nvoid main() {}", "",
         "  #  version 120  \r\n#line 0 1\n#line 1 0\nvoid main() {}"},
        {"a comment before the version line is not one", "// lead\n#version 120\n", "float a;\n",
         "#line 0 1\nfloat a;\n#line 0 0\n// lead\n#version 120\n"},
        {"a directive that only starts like it", "#versions\nx\n", "p\n", "#line 0 1\np\n#line 0 0\n#versions\nx\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithPrelude(c.source, c.prelude), c.joined) << c.name;
}

TEST(ShaderTextTest, TheFirstComplaintNamesItsLineAndSourceString)
{
    struct Case {
        const char* log;
        const char* message;
        int line;
        int source;
    };
    const Case cases[] = {
        // Mesa
        {"1:12(5): error: syntax error, unexpected ';'\n", "1:12(5): error: syntax error, unexpected ';'", 12, 1},
        {"0:3(27): warning: unused\n0:7(2): error: `x' undeclared\n", "0:7(2): error: `x' undeclared", 7, 0},
        // ANGLE and glslangValidator
        {"ERROR: 1:4: '' : syntax error\nERROR: 1 compilation errors.\n", "ERROR: 1:4: '' : syntax error", 4, 1},
        // "0(12) : error"
        {"2(40) : error C0000: syntax error\n", "2(40) : error C0000: syntax error", 40, 2},
        // No place: the first line, line and string 0.
        {"error: linking failed\n", "error: linking failed", 0, 0},
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        char message[128] = "unchanged";
        int line = -1, source = -1;
        gfx_firstcomplaint(c.log, message, sizeof message, &line, &source);
        EXPECT_STREQ(message, c.message) << c.log;
        EXPECT_EQ(line, c.line) << c.log;
        EXPECT_EQ(source, c.source) << c.log;
    }
    // Every output may be left out.
    gfx_firstcomplaint("0:1(1): error: x\n", nullptr, 0, nullptr, nullptr);
}

}  // namespace

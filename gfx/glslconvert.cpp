// GLSL 1.20 fragment shaders to GLSL ES 3.00, token by token.

#include "gfx/glslconvert.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "gfx/shaderlog.h"

// ---------------------------------------------------------------- constants

static const char kHeader[] = "#version 300 es\n"
                              "precision highp float;\n"
                              "precision highp int;\n"
                              "out vec4 " GLSLCONVERT_FRAGCOLOR ";\n"
                              "#line 1\n";

struct s_rename {
    const char* from;
    const char* to;
};

static const s_rename kRenames[] = {
    {"varying", "in"},
    {"texture2D", "texture"},
    {"textureCube", "texture"},
    {"texture2DProj", "textureProj"},
    {"texture2DLod", "textureLod"},
    {"gl_FragColor", GLSLCONVERT_FRAGCOLOR},
};

// Free names in GLSL 1.20 that GLSL ES 3.00 reserves as keywords or defines
// as built-in functions (which a shader may not redeclare there).
static const char* const kTaken[] = {
    "layout",
    "flat",
    "smooth",
    "precision",
    "highp",
    "mediump",
    "lowp",
    "uint",
    "uvec2",
    "uvec3",
    "uvec4",
    "texture",
    "sampler2DArray",
    "sampler2DArrayShadow",
    "samplerCubeShadow",
    "isampler2D",
    "isampler3D",
    "isamplerCube",
    "isampler2DArray",
    "usampler2D",
    "usampler3D",
    "usamplerCube",
    "usampler2DArray",
    "case",
    "sample",
    "patch",
    "resource",
    "subroutine",
    "coherent",
    "restrict",
    "readonly",
    "writeonly",
    "noperspective",
    "atomic_uint",
    "round",
    "roundEven",
    "trunc",
    "sinh",
    "cosh",
    "tanh",
    "asinh",
    "acosh",
    "atanh",
    "isnan",
    "isinf",
    "modf",
    "determinant",
    "inverse",
    "textureSize",
    "texelFetch",
    "texelFetchOffset",
    "textureOffset",
    "textureProj",
    "textureProjOffset",
    "textureLod",
    "textureLodOffset",
    "textureProjLod",
    "textureProjLodOffset",
    "textureGrad",
    "textureGradOffset",
    "textureProjGrad",
    "textureProjGradOffset",
    "floatBitsToInt",
    "floatBitsToUint",
    "intBitsToFloat",
    "uintBitsToFloat",
    "packSnorm2x16",
    "unpackSnorm2x16",
    "packUnorm2x16",
    "unpackUnorm2x16",
    "packHalf2x16",
    "unpackHalf2x16",
};

// ---------------------------------------------------------------- internal functions

static bool ident_start(char c)
{
    return isalpha((unsigned char)c) || c == '_';
}

static bool ident_char(char c)
{
    return isalnum((unsigned char)c) || c == '_';
}

static std::string convert_name(const std::string& name)
{
    for (const s_rename& r : kRenames)
        if (name == r.from)
            return r.to;
    for (const char* taken : kTaken)
        if (name == taken)
            return "oskav_" + name;
    return name;
}

// A "#line n" or "#line n s" directive with a decimal n: where n starts and
// ends. GLSL 1.20 numbers the line after it n + 1, GLSL ES 3.00 n.
static bool is_line_directive(const char* line, const char* end, const char** number, const char** number_end)
{
    const char* p = gfx_directive(line, end, "line");
    if (p == nullptr)
        return false;
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    const char* q = p;
    while (q < end && isdigit((unsigned char)*q))
        q++;
    if (q == p || (q < end && ident_char(*q)))
        return false;
    *number = p;
    *number_end = q;
    return true;
}

// ---------------------------------------------------------------- public functions

std::string glsl_fragment_to_es300(const char* source)
{
    std::string out = kHeader;
    const char* p = source;
    while (*p) {
        const char* eol = strchr(p, '\n');
        const char* end = eol != nullptr ? eol : p + strlen(p);
        // The source's own version line stays as an empty line, so the
        // lines after it keep their numbers; a line directive of the source
        // names the same next line in ES 3.00's counting.
        const char* number = nullptr;
        const char* number_end = nullptr;
        if (is_line_directive(p, end, &number, &number_end)) {
            out.append(p, number);
            out += std::to_string(atol(std::string(number, number_end).c_str()) + 1);
            out.append(number_end, end);
        } else if (gfx_directive(p, end, "version") == nullptr) {
            const char* q = p;
            while (q < end) {
                if (ident_start(*q)) {
                    const char* start = q;
                    while (q < end && ident_char(*q))
                        q++;
                    out += convert_name(std::string(start, q));
                } else if (isdigit((unsigned char)*q) ||
                           (*q == '.' && q + 1 < end && isdigit((unsigned char)q[1]))) {
                    // A number with its suffix or exponent is not a name.
                    const char* start = q;
                    while (q < end && (ident_char(*q) || *q == '.' ||
                                       ((*q == '+' || *q == '-') && (q[-1] == 'e' || q[-1] == 'E'))))
                        q++;
                    out.append(start, q);
                } else {
                    out += *q++;
                }
            }
        }
        if (eol == nullptr)
            break;
        out += '\n';
        p = eol + 1;
    }
    return out;
}

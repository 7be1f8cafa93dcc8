// Why the browser build's pictures may lose clamp-to-border: on the
// desktop's own renderer, a picture whose outermost texels are transparent
// black samples the same clamped to its edge as clamped to the (transparent
// black) border, filtered, inside and outside the picture, but for the
// filter's rounding (llvmpipe takes a different path for each mode: one step
// in 255 at most); with any other edge the two differ far more. The web data
// clears those edges (tools/webpics).

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "tests/gfx/gfxtest.h"

namespace {

class ClampTest : public gfxtest::GfxTest {};

// Samples the picture over twice its size around it, so that the quad shows
// the picture's edges magnified and the clamped region beyond them.
const char* kAround = "#version 120\n"
                      "varying vec2 texCoord;\n"
                      "uniform sampler2D texture0;\n"
                      "void main() { gl_FragColor = texture2D(texture0, texCoord * 2.0 - 0.5); }\n";

std::vector<unsigned char> Draw(int framebuffer, int program, const s_bitmap& picture, int wrap_s, int wrap_t)
{
    GFX_SetFrameBuffer(framebuffer);
    GFX_BindTextureChannel(picture.textureid, 0);
    GFX_SetTextureWrap(wrap_s, wrap_t);
    GFX_SetShaderUniform1i(program, "texture0", 0);
    GFX_DrawQuad(0, 0, gfxtest::kWidth, gfxtest::kHeight, 0, 0, 1, 1);
    GFX_UnbindShader();
    std::vector<unsigned char> pixels((size_t)gfxtest::kFbWidth * gfxtest::kFbHeight * 4);
    glReadPixels(0, 0, gfxtest::kFbWidth, gfxtest::kFbHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST_F(ClampTest, TransparentEdgesMakeClampingToTheEdgeMatchTheBorder)
{
    int program = gfxtest::QuietShader(kAround);
    ASSERT_TRUE(GFX_ShaderUsable(program));
    struct Case {
        bool rows;   // the picture's top and bottom rows are cleared too
        bool clear;  // its edges are cleared
        int wrap_t;  // wrap along T while S is clamped
        bool same;   // edge clamping samples what border clamping does, but for rounding
    };
    const Case cases[] = {
        {true, true, GFX_WRAP_CLAMP_TO_BORDER, true},
        {true, false, GFX_WRAP_CLAMP_TO_BORDER, false},
        // Clamped along S only (repeat along T): the columns are enough.
        {false, true, GFX_WRAP_REPEAT, true},
        {false, false, GFX_WRAP_REPEAT, false},
    };
    for (const Case& c : cases) {
        gfxtest::BeginCapture();
        s_bitmap picture;
        GFX_CreateBitmap(8, 6, &picture);
        gfxtest::EndCapture();
        gfxtest::Picture distinct = gfxtest::DistinctPicture(8, 6);
        memcpy(picture.pixels, distinct.rgba.data(), distinct.rgba.size());
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 8; x++) {
                bool edge = x == 0 || x == 7 || (c.rows && (y == 0 || y == 5));
                unsigned char* p = (unsigned char*)&picture.pixels[y * 8 + x];
                p[3] = 255;
                if (edge && c.clear)
                    p[0] = p[1] = p[2] = p[3] = 0;
            }
        GFX_UpdateTexture(picture);
        int wrap_t_edge = c.wrap_t == GFX_WRAP_CLAMP_TO_BORDER ? GFX_WRAP_CLAMP_TO_EDGE : c.wrap_t;
        std::vector<unsigned char> border = Draw(fb(0), program, picture, GFX_WRAP_CLAMP_TO_BORDER, c.wrap_t);
        std::vector<unsigned char> edge = Draw(fb(1), program, picture, GFX_WRAP_CLAMP_TO_EDGE, wrap_t_edge);
        ASSERT_EQ(border.size(), edge.size());
        int most = 0;
        for (size_t i = 0; i < border.size(); i++)
            most = std::max(most, abs((int)border[i] - (int)edge[i]));
        if (c.same)
            EXPECT_LE(most, 1) << "rows " << c.rows;
        else
            EXPECT_GE(most, 64) << "rows " << c.rows;
        gfxtest::BeginCapture();
        GFX_DeleteBitmap(&picture);
        gfxtest::EndCapture();
    }
}

}  // namespace

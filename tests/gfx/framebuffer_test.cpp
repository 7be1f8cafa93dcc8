// Frame buffers and the quad: handles, the state creation and selection
// leave, and the quad's corners and texture coordinates read back from
// rendered pixels, so a picture upside down or mirrored fails.

#include <stdio.h>

#include <string>

#include "tests/gfx/gfxtest.h"

namespace {

using gfxtest::BeginCapture;
using gfxtest::BoundTexture;
using gfxtest::EndCapture;
using gfxtest::GetInt;
using gfxtest::kFbHeight;
using gfxtest::kFbWidth;
using gfxtest::kHeight;
using gfxtest::kWidth;
using gfxtest::ReadPixel;

class FrameBufferTest : public gfxtest::GfxTest {};

TEST_F(FrameBufferTest, HandlesCountFromZeroInCreationOrder)
{
    // The fixture's frame buffers are the first of the process.
    EXPECT_EQ(fb(0), 0);
    EXPECT_EQ(fb(1), 1);
    EXPECT_EQ(fb(2), 2);
    int next = GFX_numframebuffers;
    BeginCapture();
    int a = GFX_CreateFrameBuffer(16, 8, 0);
    int b = GFX_CreateFrameBuffer(8, 4, 0);
    EXPECT_EQ(EndCapture(), "");
    EXPECT_EQ(a, next);
    EXPECT_EQ(b, next + 1);
    EXPECT_EQ(GFX_numframebuffers, next + 2);
    for (int h : {a, b}) {
        EXPECT_EQ(GFX_framebuffers[h].index, h);
        EXPECT_NE(GFX_framebufferdata[h].fbo, 0u);
        EXPECT_NE(GFX_framebufferdata[h].texture, 0u);
    }
    EXPECT_EQ(GFX_framebuffers[a].width, 16);
    EXPECT_EQ(GFX_framebuffers[a].height, 8);
    EXPECT_NE(GFX_framebufferdata[a].fbo, GFX_framebufferdata[b].fbo);
}

TEST_F(FrameBufferTest, CreationLeavesWindowBoundUnitZeroActiveAndNearestClampedTexture)
{
    glActiveTexture(GL_TEXTURE5);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GFX_framebufferdata[fb(1)].fbo);
    int h = GFX_CreateFrameBuffer(24, 12, 0);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING_EXT), 0);
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    GLuint texture = GFX_framebufferdata[h].texture;
    EXPECT_EQ(BoundTexture(0), texture);

    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
    EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
    EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &v);
    EXPECT_EQ(v, 24);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &v);
    EXPECT_EQ(v, 12);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &v);
    EXPECT_EQ(v, 8);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &v);
    EXPECT_EQ(v, 8);

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GFX_framebufferdata[h].fbo);
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), (GLenum)GL_FRAMEBUFFER_COMPLETE_EXT);
    GLint attached = 0;
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &attached);
    EXPECT_EQ((GLuint)attached, texture);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FrameBufferTest, IncompleteFrameBufferIsReportedWithoutLineBreakAndHandedOut)
{
    int next = GFX_numframebuffers;
    BeginCapture();
    int h = GFX_CreateFrameBuffer(0, 0, 0);  // a texture without storage cannot be a target
    printf("next");
    std::string out = EndCapture();
    EXPECT_EQ(h, next);
    EXPECT_EQ(GFX_numframebuffers, next + 1);
    char expected[64];
    snprintf(expected, sizeof expected, "glCheckFramebufferStatus: error %p", (void*)(uintptr_t)0x8CD6);
    EXPECT_EQ(out, std::string(expected) + "next");
}

TEST_F(FrameBufferTest, SelectionBindsTargetTextureAndViewport)
{
    int small = GFX_CreateFrameBuffer(40, 20, 0);
    glActiveTexture(GL_TEXTURE3);
    GFX_SetFrameBuffer(small);
    EXPECT_EQ(GFX_FrameBuffer, &GFX_framebuffers[small]);
    EXPECT_EQ((GLuint)GetInt(GL_FRAMEBUFFER_BINDING_EXT), GFX_framebufferdata[small].fbo);
    EXPECT_EQ(BoundTexture(3), GFX_framebufferdata[small].texture);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 40);
    EXPECT_EQ(viewport[3], 20);

    // Binding the window does not change the selection.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    EXPECT_EQ(GFX_FrameBuffer, &GFX_framebuffers[small]);

    // A handle never given out selects nothing and binds nothing.
    for (int bad : {-1, GFX_numframebuffers, (int)GFX_MAXFRAMEBUFFERS, 1 << 30}) {
        SCOPED_TRACE(bad);
        GFX_SetFrameBuffer(bad);
        EXPECT_EQ(GFX_FrameBuffer, &GFX_framebuffers[small]);
        EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING_EXT), 0);
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 40);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Texture coordinate painted at a pixel, in steps of 1/255.
struct Coord {
    int s, t;
};

static Coord CoordAt(int framebuffer, int x, int row)
{
    unsigned char px[4];
    ReadPixel(framebuffer, x, row, px);
    return {px[0], px[1]};
}

TEST_F(FrameBufferTest, QuadCornersCarryTheirTextureCoordinates)
{
    int shader = gfxtest::QuietShader(gfxtest::kTexCoordShader);
    ASSERT_GE(shader, 0);
    // (top-left, top-right, bottom-left, bottom-right) in steps of 1/255,
    // read from rows counted from the frame buffer's first (bottom) row.
    struct Case {
        const char* name;
        float s0, t0, s1, t1;
        Coord top_left, top_right, bottom_left, bottom_right;
    } cases[] = {
        {"frame buffer coordinates (0,1)-(1,0)", 0, 1, 1, 0, {2, 251}, {253, 251}, {2, 4}, {253, 4}},
        {"bitmap coordinates (0,0)-(1,1)", 0, 0, 1, 1, {2, 4}, {253, 4}, {2, 251}, {253, 251}},
        {"mirrored (1,0)-(0,1)", 1, 0, 0, 1, {253, 4}, {2, 4}, {253, 251}, {2, 251}},
    };
    const int top = kFbHeight - 1, right = kFbWidth - 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GFX_SetFrameBuffer(fb(0));
        GFX_BindShader(shader);
        GFX_DrawQuad(0, 0, kWidth, kHeight, c.s0, c.t0, c.s1, c.t1);
        GFX_UnbindShader();
        const struct {
            int x, row;
            Coord want;
        } corners[] = {{0, top, c.top_left},
                       {right, top, c.top_right},
                       {0, 0, c.bottom_left},
                       {right, 0, c.bottom_right}};
        for (const auto& k : corners) {
            Coord got = CoordAt(fb(0), k.x, k.row);
            EXPECT_NEAR(got.s, k.want.s, 1) << "x " << k.x << " row " << k.row;
            EXPECT_NEAR(got.t, k.want.t, 1) << "x " << k.x << " row " << k.row;
        }
    }
}

TEST_F(FrameBufferTest, QuadCoversItsRectangleMeasuredFromTheTopLeft)
{
    int shader =
        gfxtest::QuietShader("#version 120\nvoid main() { gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0); }\n");
    GFX_SetFrameBuffer(fb(1));
    glClear(GL_COLOR_BUFFER_BIT);
    // A quarter of the window from its left edge and top: columns 16 to 31
    // and the picture's rows 8 to 15 from the top, rows 16 to 23 from the bottom.
    GFX_BindShader(shader);
    GFX_DrawQuad(kWidth / 4, kHeight / 4, kWidth / 4, kHeight / 4, 0, 0, 1, 1);
    GFX_UnbindShader();
    for (int row = 0; row < kFbHeight; row++) {
        for (int x = 0; x < kFbWidth; x++) {
            unsigned char px[4];
            ReadPixel(fb(1), x, row, px);
            bool inside = x >= 16 && x < 32 && row >= 16 && row < 24;
            ASSERT_EQ(px[0], inside ? 255 : 0) << "x " << x << " row " << row;
        }
    }
}

TEST_F(FrameBufferTest, DrawFrameBufferCopiesAPictureUpright)
{
    // Fill the source with a distinct pattern, first row first.
    gfxtest::Picture p = gfxtest::DistinctPicture(kFbWidth, kFbHeight);
    glBindTexture(GL_TEXTURE_2D, GFX_framebufferdata[fb(0)].texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFbWidth, kFbHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());

    // Fixed-function texturing: unit 0 is the one with GL_TEXTURE_2D on.
    glActiveTexture(GL_TEXTURE0);
    GFX_SetFrameBuffer(fb(2));
    glClear(GL_COLOR_BUFFER_BIT);
    GFX_UnbindShader();
    GFX_DrawFrameBuffer(0, 0, kWidth, kHeight, fb(0));
    // Row for row and column for column, nothing flipped.
    for (int row = 0; row < kFbHeight; row += 5) {
        for (int x = 0; x < kFbWidth; x += 7) {
            unsigned char px[4];
            ReadPixel(fb(2), x, row, px);
            const unsigned char* want = &p.rgba[((size_t)row * kFbWidth + x) * 4];
            ASSERT_EQ(px[0], want[0]) << "x " << x << " row " << row;
            ASSERT_EQ(px[1], want[1]) << "x " << x << " row " << row;
            ASSERT_EQ(px[2], want[2]) << "x " << x << " row " << row;
        }
    }
    EXPECT_EQ(BoundTexture(0), GFX_framebufferdata[fb(0)].texture);
}

TEST_F(FrameBufferTest, TableFullIsRefusedWithALine)
{
    int saved = GFX_numframebuffers;
    BeginCapture();
    while (GFX_numframebuffers < GFX_MAXFRAMEBUFFERS)
        GFX_CreateFrameBuffer(4, 4, 0);
    EndCapture();
    BeginCapture();
    int h = GFX_CreateFrameBuffer(4, 4, 0);
    std::string out = EndCapture();
    EXPECT_EQ(h, -1);
    EXPECT_EQ(GFX_numframebuffers, GFX_MAXFRAMEBUFFERS);
    EXPECT_EQ(out, "cannot create frame buffer: all 16 are in use\n");
    // Selecting or drawing the refused handle does nothing.
    GFX_SetFrameBuffer(fb(0));
    GFX_SetFrameBuffer(h);
    EXPECT_EQ(GFX_FrameBuffer, &GFX_framebuffers[fb(0)]);
    // Give the table back to the other tests of this process; the objects stay.
    GFX_numframebuffers = saved;
}

}  // namespace

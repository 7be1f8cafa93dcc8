// Bitmaps and textures: the record's fields, the pixel byte order, PNG
// loading with its messages and failures, and the orientation contract (a
// picture's first row is the PNG's top row and the texture's first row).

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/corefile/corefile.h"
#include "gfx/loadpng.h"
#include "tests/gfx/gfxtest.h"
#include "tests/testutil.h"

namespace {

using gfxtest::BeginCapture;
using gfxtest::BoundTexture;
using gfxtest::EndCapture;
using gfxtest::GetInt;

// Each test works in its own temporary folder: Mount fills and mounts it, Load reads from it and
// remembers every record, and TearDown deletes those records while the context is still open. The
// folder is a member, so it is destroyed after TearDown, when the mount is closed and the working
// directory is back outside it.
class BitmapTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        // Comes first because it opens the context that the bitmap calls need.
        gfxtest::GfxTest::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // Mounting can move the working directory, so TearDown returns to this one.
        start_ = cwd;
    }
    void TearDown() override
    {
        // The capture swallows the line each deletion prints. Records of failed loads are still
        // all zero, and deleting those does nothing.
        BeginCapture();
        for (s_bitmap& b : loaded_)
            GFX_DeleteBitmap(&b);
        EndCapture();
        corefile_closeimage();
        corefile_mounttype = 0;
        EXPECT_EQ(chdir(start_.c_str()), 0);
    }
    // Writes the files into the temporary folder and mounts it.
    void Mount(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& files)
    {
        // The files must be there before the mount, which scans the folder. ASSERT_ macros return
        // from the function they stand in, which is why this helper returns void and hands back no
        // result.
        for (const auto& f : files)
            ASSERT_TRUE(testutil::WriteFile(dir_.file(f.first), f.second));
        ASSERT_EQ(corefile_mountimage(dir_.path().c_str(), COREFILE_MOUNT_DIRECTORY), 1)
            << corefile_mounterror();
    }
    // Loads quietly; the output is returned through out when wanted.
    s_bitmap Load(const char* name, std::string* out = nullptr)
    {
        // Starting from zeros, a failed load leaves textureid 0 and pixels null, which a test can
        // check and TearDown can pass to the deletion.
        s_bitmap b = {};
        BeginCapture();
        LoadBitmapPNG(name, &b);
        std::string printed = EndCapture();
        if (out != nullptr)
            *out = printed;
        // The stored copy and the returned one share a texture and pixel memory, so a test must
        // not delete what Load gave it.
        loaded_.push_back(b);  // released after the test
        return b;
    }

    testutil::TempDir dir_;
    std::string start_;
    std::vector<s_bitmap> loaded_;
};

// Asks about the texture bound on the active unit, so the texture under test must still be bound
// there.
static GLint TexParam(GLenum name)
{
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}

TEST_F(BitmapTest, CreateBitmapFillsTheRecordAndMakesABoundTexture)
{
    // Sizes that are no powers of two show that the texture is not rounded up: 7x5 must give
    // texwidth 7 and texheight 5.
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {3, 2}, {7, 5}, {1920, 1080}};
    for (const auto& sz : sizes) {
        SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
        s_bitmap b;
        // A pattern that is not zero makes the checks for zero below prove that creation wrote
        // those fields.
        memset(&b, 0x5A, sizeof b);
        glActiveTexture(GL_TEXTURE0);
        BeginCapture();
        GFX_CreateBitmap(sz.w, sz.h, &b);
        std::string out = EndCapture();

        EXPECT_EQ(b.width, sz.w);
        EXPECT_EQ(b.height, sz.h);
        EXPECT_EQ(b.texwidth, sz.w);
        EXPECT_EQ(b.texheight, sz.h);
        EXPECT_EQ(b.pixelcount, sz.w * sz.h);
        // The size is in bytes, four to a pixel: 1920x1080 gives 2073600 pixels and 8294400 bytes.
        EXPECT_EQ(b.size, sz.w * sz.h * 4);
        EXPECT_EQ(b.reserved1, 0);
        EXPECT_EQ(b.reserved4, 0);
        EXPECT_NE(b.pixels, nullptr);
        EXPECT_EQ(b.s0, 0.0f);
        EXPECT_EQ(b.t0, 0.0f);
        // Just short of the right and bottom edges, by different margins.
        EXPECT_NEAR(b.s1, 0.99999f, 1e-7f);
        // At 1920x1080 the margins come to about 0.02 of a texel on the right and 0.11 at the
        // bottom.
        EXPECT_NEAR(b.t1, 0.9999f, 1e-7f);
        EXPECT_LT(b.s1, 1.0f);
        EXPECT_LT(b.t1, b.s1);

        ASSERT_NE(b.textureid, 0u);
        EXPECT_EQ(out, "bitmap textureid: " + std::to_string(b.textureid) + "\n");
        // Creation leaves its texture bound on unit 0, made active above; the parameter queries
        // that follow rely on this.
        EXPECT_EQ(BoundTexture(0), b.textureid);
        EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_T), GL_REPEAT);
        EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(TexParam(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        GLint tw = 0, th = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
        EXPECT_EQ(tw, sz.w);
        EXPECT_EQ(th, sz.h);
        BeginCapture();
        GFX_DeleteBitmap(&b);
        EndCapture();
    }
}

TEST_F(BitmapTest, DrawPixelStoresRgbaBytesInsideThePictureOnly)
{
    s_bitmap b = {};
    BeginCapture();
    GFX_CreateBitmap(3, 2, &b);
    EndCapture();
    // The word is y * 3 + x, so (2, 1) is word 5. The refused points would mislead a check of that
    // index alone: (3, 0) gives word 3, the start of the second row, and 1 << 30 twice gives 2 to
    // the power 32, which wraps to word 0 in 32 bits.
    const struct {
        int x, y;
        unsigned colour;
        int word;  // -1: nothing written
    } cases[] = {
        {0, 0, 0x11223344u, 0},   {2, 0, 0xFF0000FFu, 2},   {0, 1, 0x80FF8000u, 3},
        {2, 1, 0xDEADBEEFu, 5},   {3, 0, 0xFFFFFFFFu, -1},  {0, 2, 0xFFFFFFFFu, -1},
        {-1, 0, 0xFFFFFFFFu, -1}, {0, -1, 0xFFFFFFFFu, -1}, {1 << 30, 1 << 30, 0xFFFFFFFFu, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Cleared for each case, so that a write to the wrong word shows up in the scan of the
        // whole picture.
        memset(b.pixels, 0, (size_t)b.size);
        GFX_DrawPixel(c.x, c.y, (int)c.colour, b);
        const unsigned char* bytes = (const unsigned char*)b.pixels;
        for (int w = 0; w < b.pixelcount; w++) {
            const unsigned char* p = bytes + w * 4;
            if (w == c.word) {
                // 0xAARRGGBB lies in memory as R, G, B, A.
                EXPECT_EQ(p[0], (c.colour >> 16) & 0xFF);
                EXPECT_EQ(p[1], (c.colour >> 8) & 0xFF);
                EXPECT_EQ(p[2], c.colour & 0xFF);
                EXPECT_EQ(p[3], c.colour >> 24);
            } else {
                EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << "word " << w;
            }
        }
    }
    b.pixels[0] = 0;
    GFX_DrawPixel(0, 0, 0x11223344, b);
    // The bytes 22 33 44 11 (R, G, B, A) read back as one little-endian word.
    EXPECT_EQ(b.pixels[0], 0x11443322u);

    // Without pixel memory nothing is written (and nothing breaks).
    s_bitmap empty = b;
    // Only the copy loses its pointer; b keeps the memory and is the one deleted at the end.
    empty.pixels = nullptr;
    GFX_DrawPixel(0, 0, 0x11223344, empty);

    // The texture changes only when the bitmap is updated.
    memset(b.pixels, 0, (size_t)b.size);
    // Uploads zeros first, so the texture has known contents before the pixel is drawn.
    GFX_UpdateBitmap(b);
    GFX_DrawPixel(1, 1, (int)0xFF102030u, b);
    // Pixel (1, 1) is word 1 * 3 + 1 = 4, so its red byte is at 4 * 4 = 16. It stays 0 here and
    // becomes 0x10 after the update.
    EXPECT_EQ(gfxtest::TextureImage(b.textureid, 3, 2)[4 * 4], 0);
    // Another unit than the one used so far shows that the update binds on whichever unit is
    // active.
    glActiveTexture(GL_TEXTURE4);
    GFX_UpdateBitmap(b);
    EXPECT_EQ(BoundTexture(4), b.textureid);
    std::vector<unsigned char> tex = gfxtest::TextureImage(b.textureid, 3, 2);
    EXPECT_EQ(tex[4 * 4 + 0], 0x10);
    EXPECT_EQ(tex[4 * 4 + 1], 0x20);
    EXPECT_EQ(tex[4 * 4 + 2], 0x30);
    EXPECT_EQ(tex[4 * 4 + 3], 0xFF);
    glActiveTexture(GL_TEXTURE0);
    BeginCapture();
    GFX_DeleteBitmap(&b);
    EndCapture();
}

TEST_F(BitmapTest, PngTopRowIsTheBitmapsAndTheTexturesFirstRow)
{
    // Width and height differ and each row and column has its own colours, so a flipped, mirrored
    // or transposed picture cannot compare equal.
    gfxtest::Picture p = gfxtest::DistinctPicture(5, 3);
    std::vector<unsigned char> png = gfxtest::EncodePng(p);
    ASSERT_FALSE(png.empty());
    Mount({{"pic.png", png}});

    // A unit other than 0 shows that the load keeps to the active unit.
    glActiveTexture(GL_TEXTURE2);
    std::string out;
    s_bitmap b = Load("pic.png", &out);
    ASSERT_NE(b.textureid, 0u);
    // One message runs on into the next: no line break after the size.
    EXPECT_EQ(out, "pngbuffer loaded: pic.png, " + std::to_string(png.size()) + "PNG width: 5,height:3\n" +
                       "bitmap textureid: " + std::to_string(b.textureid) + "\n");
    EXPECT_EQ(b.width, 5);
    EXPECT_EQ(b.height, 3);
    EXPECT_EQ(b.size, 60);
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(memcmp(b.pixels, p.rgba.data(), p.rgba.size()), 0)
        << "pixels differ from the PNG, top row first";
    EXPECT_EQ(gfxtest::TextureImage(b.textureid, 5, 3), p.rgba)
        << "texture differs from the PNG, top row first";
    // Left bound on the active unit, for the wrap settings that follow a load.
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(BoundTexture(2), b.textureid);
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(BitmapTest, OnePixelPng)
{
    gfxtest::Picture p = gfxtest::DistinctPicture(1, 1);
    Mount({{"dot.png", gfxtest::EncodePng(p)}});
    s_bitmap b = Load("dot.png");
    EXPECT_EQ(b.width, 1);
    EXPECT_EQ(b.height, 1);
    EXPECT_EQ(b.size, 4);
    EXPECT_EQ(b.pixelcount, 1);
    EXPECT_NEAR(b.s1, 0.99999f, 1e-7f);
    EXPECT_NEAR(b.t1, 0.9999f, 1e-7f);
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(memcmp(b.pixels, p.rgba.data(), 4), 0);
}

TEST_F(BitmapTest, FailedLoadsLeaveRecordAndBoundTextureAlone)
{
    std::vector<unsigned char> good = gfxtest::EncodePng(gfxtest::DistinctPicture(6, 4));
    // Half the file still begins with the PNG signature, so it gets past the check that stops the
    // garbage.
    std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<unsigned char> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    std::vector<unsigned char> corrupt = good;
    // Offset 20 follows 8 bytes of signature, 8 of chunk length and type and 4 of width: it is the
    // top byte of the height.
    corrupt[20] ^= 0xFF;  // inside the header chunk: its checksum fails
    Mount({{"empty.png", {}},
           {"garbage.png", garbage},
           {"truncated.png", truncated},
           {"corrupt.png", corrupt}});

    const struct {
        const char* name;
        long size;  // -1: the file is missing
    } cases[] = {{"missing.png", -1},
                 {"empty.png", 0},
                 {"garbage.png", (long)garbage.size()},
                 {"truncated.png", (long)truncated.size()},
                 {"corrupt.png", (long)corrupt.size()}};
    // A texture of the test's own, bound before each load; a load that bound or unbound anything
    // on the unit would displace it.
    GLuint marker = 0;
    glGenTextures(1, &marker);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, marker);
        s_bitmap b, before;
        // The pattern catches a load that merely clears the record. It holds no real texture or
        // pointer, so these records bypass Load, whose TearDown would try to delete them.
        memset(&b, 0x5A, sizeof b);
        before = b;
        BeginCapture();
        LoadBitmapPNG(c.name, &b);
        std::string out = EndCapture();
        EXPECT_EQ(memcmp(&b, &before, sizeof b), 0) << "record changed";
        EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
        EXPECT_EQ(BoundTexture(1), marker);
        if (c.size < 0) {
            EXPECT_EQ(out, std::string("- couldn't open file: ") + c.name + "\n");
        } else {
            // The first message has no line break, so the error follows the byte count directly,
            // as in "empty.png, 0Error loading image: ".
            std::string head = std::string("pngbuffer loaded: ") + c.name + ", " + std::to_string(c.size) +
                               "Error loading image: ";
            ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
            // Beyond the head there must be more than the closing line break, that is, at least
            // one character of a reason.
            EXPECT_GT(out.size(), head.size() + 1) << "no reason given: " << out;
            EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
        }
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &marker);
}

TEST_F(BitmapTest, DrawBitmapShowsThePictureUprightAtItsPlace)
{
    // Quadrants: red top-left, green top-right, blue bottom-left, white
    // bottom-right; drawn at its own size into a window-sized target.
    gfxtest::Picture p;
    p.width = 240;
    p.height = 120;
    for (int y = 0; y < p.height; y++) {
        for (int x = 0; x < p.width; x++) {
            bool right = x >= p.width / 2, bottom = y >= p.height / 2;
            unsigned char r = !right || bottom ? 255 : 0;
            unsigned char g = right ? 255 : 0;
            unsigned char bl = bottom ? 255 : 0;
            // The first expression gives the whole bottom half red 255; the bottom left has to
            // lose it to be pure blue.
            if (bottom && !right)
                r = 0;
            p.rgba.insert(p.rgba.end(), {r, g, bl, 255});
        }
    }
    Mount({{"quads.png", gfxtest::EncodePng(p)}});
    s_bitmap b = Load("quads.png");
    ASSERT_NE(b.textureid, 0u);

    BeginCapture();
    // As large as the window, so that one window unit is one pixel of the target.
    int target = GFX_CreateFrameBuffer(gfxtest::kWidth, gfxtest::kHeight, 0);
    EndCapture();
    GFX_SetFrameBuffer(target);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without a shader the drawing uses fixed-function texturing, which is switched on for unit 0.
    glActiveTexture(GL_TEXTURE0);
    GFX_UnbindShader();
    GFX_DrawBitmap(480, 270, b);

    // Window point (x, y from the top) is the frame buffer's row kHeight-1-y.
    const struct {
        // The picture covers x 480 to 719 and y 270 to 389. The first four points are the centres
        // of the quadrants, the others lie about five pixels outside each edge.
        int x, y;
        unsigned char rgb[3];
    } points[] = {
        {480 + 60, 270 + 30, {255, 0, 0}}, {480 + 180, 270 + 30, {0, 255, 0}},
        {480 + 60, 270 + 90, {0, 0, 255}}, {480 + 180, 270 + 90, {255, 255, 255}},
        {480 - 5, 270 + 30, {0, 0, 0}},    {480 + 245, 270 + 30, {0, 0, 0}},
        {480 + 60, 270 - 5, {0, 0, 0}},    {480 + 60, 270 + 125, {0, 0, 0}},
    };
    for (const auto& pt : points) {
        SCOPED_TRACE(std::to_string(pt.x) + "," + std::to_string(pt.y));
        unsigned char px[4];
        gfxtest::ReadPixel(target, pt.x, gfxtest::kHeight - 1 - pt.y, px);
        EXPECT_EQ(px[0], pt.rgb[0]);
        EXPECT_EQ(px[1], pt.rgb[1]);
        EXPECT_EQ(px[2], pt.rgb[2]);
    }
    EXPECT_EQ(BoundTexture(0), b.textureid);
}

TEST_F(BitmapTest, DeleteBitmapReleasesOnceAndIgnoresEmptyRecords)
{
    s_bitmap b = {};
    BeginCapture();
    GFX_CreateBitmap(4, 4, &b);
    EndCapture();
    // Kept apart from the record, so that the name can still be queried after the deletion.
    GLuint texture = b.textureid;
    ASSERT_TRUE(glIsTexture(texture));

    BeginCapture();
    GFX_DeleteBitmap(&b);
    std::string first = EndCapture();
    EXPECT_EQ(first, "deleting bitmap\n");
    EXPECT_FALSE(glIsTexture(texture));

    // A second deletion, and one of a record never created, do nothing.
    s_bitmap never = {};
    BeginCapture();
    GFX_DeleteBitmap(&b);
    GFX_DeleteBitmap(&never);
    // A release prints its line, so silence shows that neither call released anything.
    EXPECT_EQ(EndCapture(), "");
}

TEST_F(BitmapTest, BindTextureChannelSelectsUnitsZeroToTwentyOneOnly)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    // A channel outside 0 to 21 leaves the active unit as it was, and the texture is bound there:
    // channel 22 ends up on unit 6.
    const struct {
        int channel;
        int unit;  // the unit that must be active and hold t afterwards
    } cases[] = {{0, 0}, {1, 1}, {9, 9}, {21, 21}, {22, 6}, {-1, 6}, {1000, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        glActiveTexture(GL_TEXTURE6);
        glBindTexture(GL_TEXTURE_2D, 0);
        GFX_BindTextureChannel((int)t, c.channel);
        EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + c.unit);
        EXPECT_EQ(BoundTexture(c.unit), t);
        // Takes t off the unit again, so a later case cannot pass on a binding left by an earlier
        // one.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    GFX_BindTexture((int)t);
    EXPECT_EQ(BoundTexture(0), t);
    glDeleteTextures(1, &t);
}

}  // namespace

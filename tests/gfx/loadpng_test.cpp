// PNG loading against LodePNG itself: every kind of file gives the bytes
// lodepng_decode32 gives, in the bitmap and in its texture, with the lines
// LoadBitmapPNG has always printed; a batch loads the same as one call per
// file, in order.

#include <libdeflate.h>
#include <lodepng.h>
#include <stdlib.h>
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
using Bytes = std::vector<unsigned char>;

// Pixels with every filter's arithmetic exercised: gradients, noise and
// wrap-around, or (coarse) four levels only, where the Paeth predictor's
// ties are frequent.
Bytes Pixels(int w, int h, int channels, bool coarse)
{
    Bytes px((size_t)w * h * channels);
    unsigned seed = 7;
    for (size_t i = 0; i < px.size(); i++) {
        // Unsigned arithmetic wraps, so the sequence is the same on every run. Only the top bits
        // of the seed are used below.
        seed = seed * 1103515245u + 12345u;
        size_t x = (i / channels) % w, y = i / channels / w;
        // The coarse shift leaves 0 to 3, so the levels are 0, 85, 170 and 255. Otherwise the
        // gradient passes 255 and wraps, 7 * 37 = 259 becoming 3, and the noise changes only its
        // low three bits.
        px[i] = coarse ? (unsigned char)((seed >> 30) * 85)
                       : (unsigned char)((x * 37 + y * 11 + (i % channels) * 80) ^ (seed >> 29));
    }
    return px;
}

// A PNG from LodePNG's encoder. filter: 0..4 on every row, 5 for LodePNG's
// own choice per row.
Bytes Encode(int w, int h, LodePNGColorType in, LodePNGColorType out, int filter, bool interlace = false,
             bool text = false, bool coarse = false)
{
    int channels = in == LCT_RGBA ? 4 : in == LCT_RGB ? 3 : 1;
    Bytes px = Pixels(w, h, channels, coarse);
    LodePNGState state;
    lodepng_state_init(&state);
    state.info_raw.colortype = in;
    state.info_png.color.colortype = out;
    state.info_png.interlace_method = interlace ? 1 : 0;
    // Without this LodePNG may pick a smaller colour type than the one asked for, and the file
    // would no longer be of the kind the table names.
    state.encoder.auto_convert = 0;
    // The encoder keeps only a pointer to these bytes, so they must live until lodepng_encode
    // returns. For filter 5 they are filled but not handed over.
    Bytes filters((size_t)h, (unsigned char)(filter % 5));
    if (filter < 5) {
        state.encoder.filter_strategy = LFS_PREDEFINED;
        state.encoder.predefined_filters = filters.data();
    }
    if (text)
        lodepng_add_text(&state.info_png, "Comment", "ancillary");
    unsigned char* png = nullptr;
    size_t size = 0;
    unsigned error = lodepng_encode(&png, &size, px.data(), (unsigned)w, (unsigned)h, &state);
    lodepng_state_cleanup(&state);
    Bytes file;
    // A failed encode gives an empty file, which SetUp turns into a test failure.
    if (error == 0)
        file.assign(png, png + size);
    free(png);
    return file;
}

uint32_t Be32(const unsigned char* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

void PutBe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(v >> (24 - 8 * i));
}

// The offset of the first chunk of a type.
size_t Chunk(const Bytes& png, const char* type)
{
    // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, the data
    // and a 4-byte checksum, so a chunk with 13 data bytes is 25 long and the next one starts at
    // 33.
    for (size_t at = 8; at + 12 <= png.size(); at += Be32(&png[at]) + 12)
        if (memcmp(&png[at + 4], type, 4) == 0)
            return at;
    // No chunk can start at 0, where the signature is, so 0 means not found.
    return 0;
}

// The checksum covers the type and the data but not the length field, hence length + 4 bytes from
// chunk + 4. Call it after the last change to the chunk.
void FixCrc(Bytes* png, size_t chunk)
{
    uint32_t length = Be32(&(*png)[chunk]);
    PutBe32(&(*png)[chunk + 8 + length], libdeflate_crc32(0, &(*png)[chunk + 4], length + 4));
}

// An RGBA file whose first row names a filter type PNG does not have, with
// every checksum right.
Bytes UnknownFilter()
{
    Bytes png = Encode(4, 3, LCT_RGBA, LCT_RGBA, 0);
    size_t idat = Chunk(png, "IDAT");
    // Three rows of one filter byte and 4 * 4 pixel bytes make 51 bytes, with the filter bytes at
    // 0, 17 and 34. Only the first row gets the unknown type, as PNG defines 0 to 4.
    Bytes rows(3 * (1 + 16), 9);
    rows[0] = 5;
    rows[17] = rows[34] = 0;
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    Bytes z(libdeflate_zlib_compress_bound(c, rows.size()));
    z.resize(libdeflate_zlib_compress(c, rows.data(), rows.size(), z.data(), z.size()));
    libdeflate_free_compressor(c);
    Bytes out(png.begin(), png.begin() + idat);
    // The 12 extra bytes hold length, type and checksum. The checksum stays zero until FixCrc
    // fills it in.
    Bytes chunk(12 + z.size());
    PutBe32(chunk.data(), (uint32_t)z.size());
    memcpy(&chunk[4], "IDAT", 4);
    memcpy(&chunk[8], z.data(), z.size());
    out.insert(out.end(), chunk.begin(), chunk.end());
    FixCrc(&out, idat);
    // The length is read from the original file, because the old data chunk is the one to step
    // over and its size differs from the new one.
    out.insert(out.end(), png.begin() + idat + 12 + Be32(&png[idat]), png.end());
    return out;
}

// A picture file by its name inside the mounted folder. The batch test uses empty bytes for a file
// that is not on disk.
struct File {
    std::string name;
    Bytes bytes;
};

std::vector<File> Files()
{
    std::vector<File> files;
    for (int filter = 0; filter <= 5; filter++) {
        files.push_back(
            {"rgba_f" + std::to_string(filter) + ".png", Encode(33, 17, LCT_RGBA, LCT_RGBA, filter)});
        files.push_back({"rgb_f" + std::to_string(filter) + ".png", Encode(31, 9, LCT_RGB, LCT_RGB, filter)});
        files.push_back({"coarse_f" + std::to_string(filter) + ".png",
                         Encode(40, 12, LCT_RGBA, LCT_RGBA, filter, false, false, true)});
    }
    files.push_back({"one.png", Encode(1, 1, LCT_RGBA, LCT_RGBA, 4)});
    files.push_back({"grey.png", Encode(13, 7, LCT_GREY, LCT_GREY, 5)});
    files.push_back({"interlaced.png", Encode(19, 11, LCT_RGBA, LCT_RGBA, 5, true)});
    files.push_back({"text.png", Encode(8, 8, LCT_RGB, LCT_RGB, 1, false, true)});
    Bytes trailing = Encode(6, 5, LCT_RGBA, LCT_RGBA, 2);
    trailing.insert(trailing.end(), {1, 2, 3});
    files.push_back({"trailing.png", trailing});
    Bytes crc = Encode(6, 5, LCT_RGBA, LCT_RGBA, 2);
    // Offset 10 is 8 bytes of length and type plus the 2-byte zlib header, so the flipped bit lies
    // in the compressed data. The stored checksum is left as it was and no longer matches.
    crc[Chunk(crc, "IDAT") + 10] ^= 0x40;
    files.push_back({"idatcrc.png", crc});
    Bytes adler = crc;
    // Same damaged data, but with a matching chunk checksum, so the damage is left for the
    // decompression stage to meet.
    FixCrc(&adler, Chunk(adler, "IDAT"));
    files.push_back({"idatdata.png", adler});
    files.push_back({"filter5.png", UnknownFilter()});
    Bytes size = Encode(6, 5, LCT_RGB, LCT_RGB, 1);
    // The width is the first header field, at 8 + 4 + 4. Five RGB rows of 6 pixels give 5 * 19 =
    // 95 bytes, while a width of 7 calls for 5 * 22 = 110.
    PutBe32(&size[16], 7);  // the header claims one more column than the rows hold
    FixCrc(&size, 8);
    files.push_back({"wrongsize.png", size});
    return files;
}

// What LoadBitmapPNG must print for a file, given the texture it made.
std::string ExpectedLines(const File& f, unsigned texture)
{
    unsigned char* px = nullptr;
    unsigned w = 0, h = 0;
    unsigned error = lodepng_decode32(&px, &w, &h, f.bytes.data(), f.bytes.size());
    free(px);
    // This message has no line break, so the next one continues it: a one.png of 70 bytes would
    // give "pngbuffer loaded: one.png, 70PNG width: 1,height:1".
    std::string out = "pngbuffer loaded: " + f.name + ", " + std::to_string(f.bytes.size());
    if (error != 0)
        return out + "Error loading image: " + lodepng_error_text(error) + "\n";
    return out + "PNG width: " + std::to_string(w) + ",height:" + std::to_string(h) + "\n" +
           "bitmap textureid: " + std::to_string(texture) + "\n";
}

// LodePNG's own result decides which branch applies, so damaged files need no list of expected
// errors. A failed ASSERT here leaves only this helper, and the calling test goes on with its next
// file.
void ExpectDecodedAsLodePNG(const File& f, const s_bitmap& b)
{
    unsigned char* px = nullptr;
    unsigned w = 0, h = 0;
    unsigned error = lodepng_decode32(&px, &w, &h, f.bytes.data(), f.bytes.size());
    if (error != 0) {
        EXPECT_EQ(b.textureid, 0u);
    } else {
        ASSERT_NE(b.textureid, 0u);
        // The sizes are settled first because the comparisons below read w * h * 4 bytes from the
        // bitmap.
        ASSERT_EQ(b.width, (int)w);
        ASSERT_EQ(b.height, (int)h);
        Bytes want(px, px + (size_t)w * h * 4);
        ASSERT_NE(b.pixels, nullptr);
        EXPECT_TRUE(memcmp(b.pixels, want.data(), want.size()) == 0) << "bitmap differs";
        EXPECT_TRUE(gfxtest::TextureImage(b.textureid, b.width, b.height) == want) << "texture differs";
    }
    free(px);
}

class LoadPngTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        gfxtest::GfxTest::SetUp();
        files_ = Files();
        for (const File& f : files_) {
            ASSERT_FALSE(f.bytes.empty()) << f.name;
            ASSERT_TRUE(testutil::WriteFile(dir_.file(f.name), f.bytes));
        }
        // The loader is given bare file names, so the temporary folder has to be mounted after the
        // files are written and before a test loads one.
        ASSERT_EQ(corefile_mountimage(dir_.path().c_str(), COREFILE_MOUNT_DIRECTORY), 1)
            << corefile_mounterror();
    }
    void TearDown() override
    {
        // Capturing keeps whatever the deletions print out of the test output.
        BeginCapture();
        for (s_bitmap& b : loaded_)
            GFX_DeleteBitmap(&b);
        EndCapture();
        corefile_closeimage();
        // The mount state outlives the fixture, so it is put back for the next test.
        corefile_mounttype = 0;
    }

    testutil::TempDir dir_;
    std::vector<File> files_;
    std::vector<s_bitmap> loaded_;
};

TEST_F(LoadPngTest, EveryKindOfFileLoadsAsLodePNGDecodesIt)
{
    for (const File& f : files_) {
        SCOPED_TRACE(f.name);
        // Zeroed so that a load that fails without touching the record still shows texture 0.
        s_bitmap b = {};
        BeginCapture();
        LoadBitmapPNG(f.name.c_str(), &b);
        std::string out = EndCapture();
        // Stored before the checks, so TearDown releases the bitmap even when one of them fails.
        loaded_.push_back(b);
        EXPECT_EQ(out, ExpectedLines(f, b.textureid));
        ExpectDecodedAsLodePNG(f, b);
    }
}

// Three parallel lists with one entry per callback, in the order the callbacks came.
struct Seen {
    std::vector<int> order;
    std::vector<s_bitmap> records;
    std::vector<GLuint> bound;
};

void Collect(int index, s_bitmap* bitmap, void* user)
{
    Seen* seen = (Seen*)user;
    seen->order.push_back(index);
    // The record is copied, so the test does not depend on the pointer after the callback returns.
    seen->records.push_back(*bitmap);
    // Unit 3 is the one the batch test makes active. The binding has to be read here, since after
    // the batch only the last one could be seen.
    seen->bound.push_back(BoundTexture(3));
}

TEST_F(LoadPngTest, ABatchLoadsAsOneCallPerFileInOrder)
{
    // A missing file in the middle, and every file of the table.
    std::vector<File> batch = files_;
    // The missing file gets index 3, after the three files of filter 0, so loads before and after
    // the failure are both checked.
    batch.insert(batch.begin() + 3, File{"missing.png", {}});
    std::vector<const char*> names;
    // The pointers refer to strings inside batch, which must not change until the load is done.
    for (const File& f : batch)
        names.push_back(f.name.c_str());

    glActiveTexture(GL_TEXTURE3);
    // A known texture on the unit gives the binding a value to start from, so a failed load that
    // changed it would show.
    GLuint marker = 0;
    glGenTextures(1, &marker);
    glBindTexture(GL_TEXTURE_2D, marker);
    Seen seen;
    BeginCapture();
    LoadBitmapsPNG(names.data(), (int)names.size(), Collect, &seen);
    std::string out = EndCapture();
    loaded_.insert(loaded_.end(), seen.records.begin(), seen.records.end());

    // Checked before the loop, which indexes the collected lists by file.
    ASSERT_EQ(seen.order.size(), batch.size());
    std::string want;
    GLuint bound = marker;
    for (size_t i = 0; i < batch.size(); i++) {
        SCOPED_TRACE(batch[i].name);
        EXPECT_EQ(seen.order[i], (int)i);
        if (batch[i].bytes.empty()) {
            want += "- couldn't open file: " + batch[i].name + "\n";
            EXPECT_EQ(seen.records[i].textureid, 0u);
        } else {
            want += ExpectedLines(batch[i], seen.records[i].textureid);
            ExpectDecodedAsLodePNG(batch[i], seen.records[i]);
        }
        // Each new texture is bound when its picture is handed over; a failed
        // load leaves the binding as it was.
        if (seen.records[i].textureid != 0)
            bound = seen.records[i].textureid;
        EXPECT_EQ(seen.bound[i], bound);
    }
    // The whole output is compared at once, so the order of the lines across files counts as well
    // as their text.
    EXPECT_EQ(out, want);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &marker);
}

}  // namespace

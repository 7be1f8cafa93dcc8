// libFuzzer harness: the PNG path of the bitmap loader, decoding and bitmap
// creation, without a window. Each input is written as "picture.png" into a
// directory mounted as the file system's root and loaded the way the show
// loads its pictures. No OpenGL context is current, so the texture calls of
// the loader do nothing; the pixels in memory must be the decoded picture's,
// row by row from its top. Chunk CRCs are set right before each run, so that
// mutations reach the decoder past its CRC checks.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lodepng.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/corefile/corefile.h"
#include "gfx/gfx.h"
#include "gfx/loadpng.h"

namespace {

std::string pngdir;   // the mounted temporary directory
std::string pngpath;  // pngdir + "/picture.png"

// The loader's limit on a picture's width and height.
const unsigned kMaxSide = 8192;

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "fuzz_png: %s\n", what);
        abort();
    }
}

void removedir()
{
    unlink(pngpath.c_str());
    rmdir(pngdir.c_str());
}

// Gives every whole chunk after the signature its correct CRC. Without it
// nearly every mutation fails the decoder's first CRC check, and the
// fuzzer never gets past the chunk headers.
void fixcrcs(std::vector<unsigned char>* png)
{
    size_t position = 8;
    while (position + 12 <= png->size()) {
        unsigned char* chunk = png->data() + position;
        size_t length =
            ((size_t)chunk[0] << 24) | ((size_t)chunk[1] << 16) | ((size_t)chunk[2] << 8) | chunk[3];
        if (length > png->size() - position - 12)
            break;
        lodepng_chunk_generate_crc(chunk);
        position += length + 12;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/oskav-fuzz-png-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    pngdir = pattern;
    pngpath = pngdir + "/picture.png";
    atexit(removedir);

    char cwd[4096];
    check(getcwd(cwd, sizeof cwd) != nullptr, "getcwd failed");
    check(corefile_mountimage(pngdir.c_str(), COREFILE_MOUNT_DIRECTORY) == 1, "mount failed");
    check(chdir(cwd) == 0, "chdir failed");
    check(freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    std::vector<unsigned char> bytes(input, input + size);
    fixcrcs(&bytes);
    const unsigned char* data = bytes.data();

    FILE* f = fopen(pngpath.c_str(), "wb");
    check(f != nullptr, "cannot write the file");
    check(fwrite(data, 1, size, f) == size, "cannot write the file");
    fclose(f);

    s_bitmap bitmap;
    memset(&bitmap, 0, sizeof bitmap);
    LoadBitmapPNG("picture.png", &bitmap);

    // Pictures larger than the loader takes are refused from their header,
    // before the decoder allocates for them.
    unsigned width = 0, height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned error = lodepng_inspect(&width, &height, &state, data, size);
    lodepng_state_cleanup(&state);
    if (error == 0 && (width > kMaxSide || height > kMaxSide)) {
        check(bitmap.pixels == nullptr && bitmap.width == 0, "an oversized picture made a bitmap");
        return 0;
    }

    unsigned char* decoded = nullptr;
    error = lodepng_decode32(&decoded, &width, &height, data, size);
    if (error != 0) {
        // A picture that does not decode leaves the record as it was.
        check(bitmap.pixels == nullptr && bitmap.width == 0 && bitmap.height == 0,
              "a picture that does not decode made a bitmap");
    } else {
        check(bitmap.width == (int32_t)width && bitmap.height == (int32_t)height,
              "bitmap size differs from the picture's");
        check(bitmap.size == (int32_t)(width * height * 4), "bitmap byte count is wrong");
        check(bitmap.pixels != nullptr || width * height == 0, "a decoded picture without pixels");
        if (bitmap.pixels != nullptr) {
            check(memcmp(bitmap.pixels, decoded, (size_t)width * height * 4) == 0,
                  "bitmap pixels differ from the decoded picture");
        }
    }
    free(decoded);
    GFX_DeleteBitmap(&bitmap);
    return 0;
}

// libFuzzer harness: the PNG path of the bitmap loader, decoding and bitmap
// creation, without a window. Each input is written as "picture.png" into a
// directory mounted as the file system's root and loaded the way the show
// loads its pictures. No OpenGL context is current, so the texture calls of
// the loader do nothing; the pixels in memory must be the decoded picture's,
// row by row from its top.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lodepng.h>
#include <string>
#include <unistd.h>

#include "core/corefile/corefile.h"
#include "gfx/gfx.h"
#include "gfx/loadpng.h"

namespace {

std::string pngdir;   // the mounted temporary directory
std::string pngpath;  // pngdir + "/picture.png"

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "fuzz_png: %s\n", what);
        abort();
    }
}

void removedir() {
    unlink(pngpath.c_str());
    rmdir(pngdir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fopen(pngpath.c_str(), "wb");
    check(f != nullptr, "cannot write the file");
    check(fwrite(data, 1, size, f) == size, "cannot write the file");
    fclose(f);

    s_bitmap bitmap;
    memset(&bitmap, 0, sizeof bitmap);
    LoadBitmapPNG("picture.png", &bitmap);

    unsigned char* decoded = nullptr;
    unsigned width = 0, height = 0;
    unsigned error = lodepng_decode32(&decoded, &width, &height, data, size);
    if (error != 0) {
        // A picture that does not decode leaves the record as it was.
        check(bitmap.pixels == nullptr && bitmap.width == 0 && bitmap.height == 0,
              "a picture that does not decode made a bitmap");
    } else {
        check(bitmap.width == static_cast<int32_t>(width) && bitmap.height == static_cast<int32_t>(height),
              "bitmap size differs from the picture's");
        check(bitmap.size == static_cast<int32_t>(width * height * 4), "bitmap byte count is wrong");
        check(bitmap.pixels != nullptr || width * height == 0, "a decoded picture without pixels");
        if (bitmap.pixels != nullptr) {
            check(memcmp(bitmap.pixels, decoded, static_cast<size_t>(width) * height * 4) == 0,
                  "bitmap pixels differ from the decoded picture");
        }
    }
    free(decoded);
    GFX_DeleteBitmap(&bitmap);
    return 0;
}

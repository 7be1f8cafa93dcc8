// Frame files in a browser page, behind the same calls as the desktop's
// background writer (framewriter.h): the page has no threads, so each frame
// is written when it is put, into the page's file system, and handed at
// once to the page (web/library.js), which takes the file away; frames
// never pile up in the page's memory however long the range.

#include <stddef.h>

#include "demo/frameflip.h"
#include "demo/framewriter.h"
#include "gfx/savepng.h"

// ---------------------------------------------------------------- constants

static const int kPixelBytes = 3;

// ---------------------------------------------------------------- the page (web/library.js)

extern "C" void webpage_file(const char* path);

// ---------------------------------------------------------------- module state

static std::vector<unsigned char> rgb;  // the frame being written, upright
static std::string failed_path;         // first file not written; empty while all went well

// ---------------------------------------------------------------- public functions

void framewriter_start()
{
    failed_path.clear();
}

bool framewriter_put(const std::string& path, std::vector<unsigned char>* rgba, int width, int height)
{
    if (!failed_path.empty())
        return false;
    rgb.resize((size_t)width * height * kPixelBytes);
    frame_upright_rgb(rgba->data(), width, height, rgb.data());
    if (SavePNG(path.c_str(), rgb.data(), width, height, kPixelBytes, SAVEPNG_FRAME) != 0) {
        failed_path = path;
        return false;
    }
    webpage_file(path.c_str());
    return true;
}

bool framewriter_finish(std::string* failed)
{
    *failed = failed_path;
    return failed_path.empty();
}

// Frame files in the background: a queue of a few read-back frames and one
// thread that turns them upright and writes them.

#include "demo/framewriter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "demo/frameflip.h"
#include "gfx/savepng.h"

// ---------------------------------------------------------------- constants

// Frames waiting at most: one being written and one ready keep the thread
// busy while the main thread renders; more would only hold memory.
static const size_t kQueueFrames = 2;
static const int kPixelBytes = 3;

// ---------------------------------------------------------------- types

struct Frame {
    std::string path;
    std::vector<unsigned char> rgba;
    int width, height;
};

// ---------------------------------------------------------------- module state

// All guarded by lock, shared by the main thread and the writer thread.
static std::mutex lock;
static std::condition_variable changed;
static std::deque<Frame> queue;
static std::vector<std::vector<unsigned char>> spare;  // written frames' memory, for the next read-backs
static bool stopping = false;
static std::string failed_path;  // first file not written; empty while all went well
static std::thread writer;

// ---------------------------------------------------------------- internal functions

static void write_frames()
{
    std::vector<unsigned char> rgb;
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        changed.wait(held, [] { return stopping || !queue.empty(); });
        if (queue.empty())
            return;
        Frame f = std::move(queue.front());
        bool skip = !failed_path.empty();
        held.unlock();
        bool ok = true;
        if (!skip) {
            rgb.resize((size_t)f.width * f.height * kPixelBytes);
            frame_upright_rgb(f.rgba.data(), f.width, f.height, rgb.data());
            ok = SavePNG(f.path.c_str(), rgb.data(), f.width, f.height, kPixelBytes, SAVEPNG_FRAME) == 0;
        }
        held.lock();
        queue.pop_front();
        if (!ok && failed_path.empty())
            failed_path = f.path;
        spare.push_back(std::move(f.rgba));
        changed.notify_all();
    }
}

// ---------------------------------------------------------------- public functions

void framewriter_start()
{
    queue.clear();
    spare.clear();
    stopping = false;
    failed_path.clear();
    writer = std::thread(write_frames);
}

bool framewriter_put(const std::string& path, std::vector<unsigned char>* rgba, int width, int height)
{
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [] { return queue.size() < kQueueFrames || !failed_path.empty(); });
    if (!failed_path.empty())
        return false;
    queue.push_back(Frame{path, std::move(*rgba), width, height});
    rgba->clear();
    if (!spare.empty()) {
        *rgba = std::move(spare.back());
        spare.pop_back();
    }
    changed.notify_all();
    return true;
}

bool framewriter_finish(std::string* failed)
{
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
        changed.notify_all();
    }
    if (writer.joinable())
        writer.join();
    spare.clear();
    *failed = failed_path;
    return failed_path.empty();
}

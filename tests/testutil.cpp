/*
 * Gives the tests a throwaway folder, whole-file reads and writes, shell commands with captured
 * output and a heap figure. A TempDir claims its folder when built and deletes the whole tree when
 * destroyed, so paths from file() are good only while it lives. The file and command helpers
 * report failure through their return value; only a TempDir that finds no folder ends the process.
 */
#include "tests/testutil.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/platform_sys.h"

namespace fs = std::filesystem;

namespace testutil {

TempDir::TempDir()
{
    // A random name that nobody holds yet: create_directory makes it only
    // when it did not exist (what mkdtemp does, on every system).
    const char* base = std::getenv("TMPDIR");
    std::error_code ec;
    std::string folder = base && *base ? base : fs::temp_directory_path(ec).string();
    if (folder.empty())
        folder = "/tmp";
    std::random_device device;
    // The clock is mixed in because random_device may be deterministic on some systems.
    std::mt19937_64 random(device() ^ (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[32];
        // 48 random bits print as 12 hex digits, so the name is 23 characters and fits the buffer.
        std::snprintf(name, sizeof name, "oskav-test-%012llx",
                      (unsigned long long)(random() & 0xFFFFFFFFFFFFull));
        std::string candidate = folder + "/" + name;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    // Going on with an empty path_ would make file() name paths in the root directory.
    std::fprintf(stderr, "cannot make a temporary folder in %s\n", folder.c_str());
    std::abort();
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code form does not throw on a failed delete, which in a destructor would end the
    // process.
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const
{
    return path_ + "/" + name;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    fs::path p(path);
    // An error here is dropped, since a missing folder makes the open below fail.
    if (p.has_parent_path())
        fs::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads the same as an empty one; FileExists tells them apart.
    if (!in)
        return std::string();
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

int RunCommand(const std::string& command, std::string* output, bool merge_stderr)
{
    std::string line = command + (merge_stderr ? " 2>&1" : "");
    FILE* p = platform_popen(line.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        // Output is appended, so a string used for several commands collects them all. The pipe is
        // drained even when output is null, or the command could block on a full pipe.
        if (output)
            output->append(buf, n);
    }
    return platform_pclose(p);
}

std::string BuildDir()
{
    return OSKAV_BUILD_DIR;
}
std::string SourceDir()
{
    return OSKAV_SOURCE_DIR;
}

}  // namespace testutil

// ---------------------------------------------------------------- heap

// glibc's figures; the suites that measure the heap run on Linux only.
#if !defined(_WIN32)
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's heap figure (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace testutil {

size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer replaces malloc, so glibc's own count would miss the program's allocations.
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace testutil

#endif  // !_WIN32

// Process and system services on POSIX systems (Linux, and the browser
// build's Emscripten).

#include "platform/platform_sys.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------- module state

static char g_selfpath[PATH_MAX];  // written once by platform_selfpath

// ---------------------------------------------------------------- public functions

size_t platform_blocksize(void* block)
{
    return malloc_usable_size(block);
}

void* platform_alloclarge(size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    const size_t kHugePage = (size_t)2 << 20;
    if (bytes >= kHugePage) {
        size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = nullptr;
        if (posix_memalign(&p, kHugePage, whole) != 0)
            return nullptr;
        madvise(p, whole, MADV_HUGEPAGE);
        return p;
    }
#endif
    return malloc(bytes > 0 ? bytes : 1);
}

const char* platform_selfpath(void)
{
    ssize_t n = readlink("/proc/self/exe", g_selfpath, sizeof g_selfpath - 1);
    if (n <= 0)
        return nullptr;
    g_selfpath[n] = 0;
    return g_selfpath;
}

void platform_linebuffer(FILE* stream)
{
    setvbuf(stream, nullptr, _IOLBF, 0);
}

int platform_unsetenv(const char* name)
{
    return unsetenv(name) == 0 ? 0 : -1;
}

int platform_hasdisplay(void)
{
#ifdef __EMSCRIPTEN__
    // The browser build (Emscripten's POSIX) draws into its page's canvas.
    return 1;
#else
    const char* display = getenv("DISPLAY");
    return display != nullptr && *display != 0;
#endif
}

// Libraries stay mapped here until they are closed as often as they were
// opened; nothing needs holding.
int platform_pinlibrary(const char*)
{
    return 0;
}

std::string platform_findprogram(const char* name)
{
    const char* path = getenv("PATH");
    if (path == nullptr || name == nullptr)
        return std::string();
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

std::string platform_quote(const std::string& arg)
{
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

FILE* platform_popen(const char* command, const char* mode)
{
    // A program that stops reading would otherwise end this process with
    // SIGPIPE at the next write.
    signal(SIGPIPE, SIG_IGN);
    return popen(command, mode[0] == 'w' ? "w" : "r");
}

int platform_pclose(FILE* pipe)
{
    int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

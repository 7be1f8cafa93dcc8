// Process and system services on Windows.

#include "platform/platform_sys.h"

#include <windows.h>
#include <cstdlib>
#include <malloc.h>

// ---------------------------------------------------------------- module state

static char g_selfpath[MAX_PATH + 1];  // written once by platform_selfpath

// ---------------------------------------------------------------- internal functions

static bool isfile(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ---------------------------------------------------------------- public functions

size_t platform_blocksize(void* block)
{
    return _msize(block);
}

void* platform_alloclarge(size_t bytes)
{
    return malloc(bytes > 0 ? bytes : 1);
}

const char* platform_selfpath(void)
{
    DWORD n = GetModuleFileNameA(nullptr, g_selfpath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    g_selfpath[n] = 0;
    return g_selfpath;
}

void platform_linebuffer(FILE* stream)
{
    // The C runtime refuses line buffering (size 0) and treats it as full
    // buffering anyway: unbuffered is what keeps lines in order here.
    setvbuf(stream, nullptr, _IONBF, 0);
}

int platform_unsetenv(const char* name)
{
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

int platform_hasdisplay(void)
{
    return 1;
}

int platform_pinlibrary(const char* name)
{
    HMODULE module;
    return name != nullptr && GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &module) ? 1 : 0;
}

std::string platform_findprogram(const char* name)
{
    const char* path = getenv("PATH");
    if (path == nullptr || name == nullptr)
        return std::string();
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(';', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        std::string candidate = (dir.empty() ? "." : dir) + "\\" + name;
        if (isfile(candidate + ".exe"))
            return candidate + ".exe";
        if (isfile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::string();
}

std::string platform_quote(const std::string& arg)
{
    // The C runtime's rules for one argument: backslashes are literal except
    // before a double quote, where they and the quote are escaped.
    std::string q = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        if (c == '"') {
            q.append(backslashes * 2 + 1, '\\');
        } else {
            q.append(backslashes, '\\');
        }
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, '\\');
    return q + "\"";
}

FILE* platform_popen(const char* command, const char* mode)
{
    // cmd.exe /c drops the first and the last quote of a line that begins
    // with one; the extra pair keeps the command's own quotes. Binary: raw
    // frames must not have their bytes 10 turned into 13 10.
    std::string line = std::string("\"") + command + "\"";
    return _popen(line.c_str(), mode[0] == 'w' ? "wb" : "rb");
}

int platform_pclose(FILE* pipe)
{
    return _pclose(pipe);
}

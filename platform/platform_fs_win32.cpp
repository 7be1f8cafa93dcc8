// File system calls on Windows.

#include "platform/platform_fs.h"

#include <windows.h>
#include <cstring>
#include <direct.h>
#include <string>

// ---------------------------------------------------------------- internal functions

static bool isseparator(char c)
{
    return c == '/' || c == '\\';
}

// Whether the file or folder that prefix names (it exists) carries the name
// of its last component with the same letter case on disk.
static bool samecase(const std::string& prefix, const std::string& name, bool* exists)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(prefix.c_str(), &found);
    *exists = search != INVALID_HANDLE_VALUE;
    if (!*exists)
        return true;
    FindClose(search);
    return name == found.cFileName;
}

// What the file system holds on the file or folder path names, without
// opening it for reading. Folders open only with backup semantics.
static bool fileinfo(const char* path, BY_HANDLE_FILE_INFORMATION* info)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return ok;
}

// ---------------------------------------------------------------- public functions

int platform_chdir(const char* path)
{
    if (path == nullptr)
        return -1;
    return _chdir(path) == 0 ? 0 : -1;
}

int platform_getcwd(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return -1;
    return _getcwd(buffer, size) != nullptr ? 0 : -1;
}

int platform_mkdir(const char* path)
{
    if (path == nullptr)
        return -1;
    return _mkdir(path) == 0 ? 0 : -1;
}

int platform_getfileid(const char* path, platform_fileid* id)
{
    if (path == nullptr || id == nullptr)
        return -1;
    // stat() gives every file the number 0 here; the file index is what
    // tells folders apart.
    BY_HANDLE_FILE_INFORMATION info;
    if (!fileinfo(path, &info))
        return -1;
    id->dev = info.dwVolumeSerialNumber;
    id->ino = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 0;
}

FILE* platform_fopenexact(const char* path, size_t checked, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    size_t length = strlen(path);
    if (checked > length)
        checked = length;
    // Each component from `checked` on, as far as it exists, against the
    // name the folder above holds it under.
    size_t start = checked;
    while (start < length) {
        while (start < length && isseparator(path[start]))
            start++;
        size_t end = start;
        while (end < length && !isseparator(path[end]))
            end++;
        if (end == start)
            break;
        std::string name(path + start, end - start);
        if (name.find_first_of("*?") != std::string::npos)
            return nullptr;
        if (name != "." && name != "..") {
            bool exists;
            if (!samecase(std::string(path, end), name, &exists))
                return nullptr;
            if (!exists)
                break;
        }
        start = end;
    }
    return fopen(path, mode);
}

int platform_filestamp(const char* path, s_platform_filestamp* stamp)
{
    *stamp = s_platform_filestamp();
    if (path == nullptr)
        return -1;
    // The file index plays the part of an inode number: a save that writes
    // a new file and renames it over the old one gives a new index.
    BY_HANDLE_FILE_INFORMATION info;
    if (!fileinfo(path, &info))
        return -1;
    // 100-nanosecond steps since 1601; only changes matter, not the epoch.
    long long written =
        ((long long)info.ftLastWriteTime.dwHighDateTime << 32) | info.ftLastWriteTime.dwLowDateTime;
    stamp->mtime_ns = written * 100;
    stamp->size = ((long long)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    stamp->id = ((long long)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 0;
}

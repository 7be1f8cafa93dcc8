// File system calls on Windows.

#include "platform/platform_fs.h"

#include <windows.h>
#include <cstring>
#include <direct.h>
#include <io.h>
#include <string>
#include <sys/stat.h>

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

int platform_pathkind(const char* path, long long* size)
{
    if (size != nullptr)
        *size = 0;
    if (path == nullptr)
        return PLATFORM_PATH_NONE;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return PLATFORM_PATH_NONE;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return PLATFORM_PATH_FOLDER;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        return PLATFORM_PATH_OTHER;
    if (size != nullptr)
        *size = ((long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    return PLATFORM_PATH_FILE;
}

int platform_streamisfolder(FILE* stream)
{
    struct _stat64 st;
    if (stream == nullptr || _fstat64(_fileno(stream), &st) != 0)
        return 0;
    return (st.st_mode & _S_IFMT) == _S_IFDIR ? 1 : 0;
}

int platform_canwrite(const char* path)
{
    // Folders carry no write bit here: a folder that exists and is not
    // read-only takes new files.
    if (path == nullptr)
        return 0;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                   _access(path, 2) == 0
               ? 1
               : 0;
}

struct platform_folder {
    HANDLE search;
    WIN32_FIND_DATAA found;
    bool pending;  // found holds a name not yet handed out
};

platform_folder* platform_openfolder(const char* path)
{
    if (path == nullptr)
        return nullptr;
    std::string pattern = path;
    if (pattern.empty() || !isseparator(pattern.back()))
        pattern += '\\';
    pattern += '*';
    platform_folder* folder = new platform_folder;
    folder->search = FindFirstFileA(pattern.c_str(), &folder->found);
    if (folder->search == INVALID_HANDLE_VALUE) {
        delete folder;
        return nullptr;
    }
    folder->pending = true;
    return folder;
}

const char* platform_nextname(platform_folder* folder)
{
    if (folder == nullptr)
        return nullptr;
    while (folder->pending || FindNextFileA(folder->search, &folder->found)) {
        folder->pending = false;
        const char* name = folder->found.cFileName;
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
            return name;
    }
    return nullptr;
}

int platform_closefolder(platform_folder* folder)
{
    if (folder == nullptr)
        return 0;
    int result = FindClose(folder->search) ? 0 : -1;
    delete folder;
    return result;
}

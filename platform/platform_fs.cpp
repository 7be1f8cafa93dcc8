// File system calls on POSIX systems (Linux).

#include "platform/platform_fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

int platform_chdir(const char* path)
{
    if (path == nullptr)
        return -1;
    return chdir(path) == 0 ? 0 : -1;
}

int platform_getcwd(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return -1;
    // The size includes the terminator, so a path of exactly size characters fails.
    return getcwd(buffer, (size_t)size) != nullptr ? 0 : -1;
}

int platform_mkdir(const char* path)
{
    if (path == nullptr)
        return -1;
    // The process's umask takes its bits off these permissions.
    return mkdir(path, 0777) == 0 ? 0 : -1;
}

int platform_getfileid(const char* path, platform_fileid* id)
{
    struct stat status;
    // stat follows links, so a link and its target give the same pair. On failure the id is left
    // untouched.
    if (path == nullptr || id == nullptr || stat(path, &status) != 0)
        return -1;
    id->dev = (uint64_t)status.st_dev;
    id->ino = (uint64_t)status.st_ino;
    return 0;
}

// Names here are compared byte for byte by the file system itself.
FILE* platform_fopenexact(const char* path, size_t, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return fopen(path, mode);
}

// The stamp is cleared before path is checked, so every failure leaves zeros; stamp itself must
// not be null.
int platform_filestamp(const char* path, s_platform_filestamp* stamp)
{
    *stamp = s_platform_filestamp();
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0)
        return -1;
    // The cast widens the seconds before multiplying: 2 s and 5 ns give 2000000005.
    stamp->mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    stamp->size = (long long)st.st_size;
    stamp->id = (long long)st.st_ino;
    return 0;
}

int platform_pathkind(const char* path, long long* size)
{
    if (size != nullptr)
        *size = 0;
    struct stat st;
    // A link whose target is gone fails here too and counts as nothing.
    if (path == nullptr || stat(path, &st) != 0)
        return PLATFORM_PATH_NONE;
    if (size != nullptr)
        *size = (long long)st.st_size;
    if (S_ISREG(st.st_mode))
        return PLATFORM_PATH_FILE;
    return S_ISDIR(st.st_mode) ? PLATFORM_PATH_FOLDER : PLATFORM_PATH_OTHER;
}

int platform_streamisfolder(FILE* stream)
{
    struct stat st;
    // Asks about the open descriptor, not a path, so the answer holds even if the file was renamed
    // since.
    return stream != nullptr && fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int platform_canwrite(const char* path)
{
    return path != nullptr && access(path, W_OK) == 0 ? 1 : 0;
}

struct platform_folder {
    DIR* dir;
};

// The caller owns the returned record and gives it back through platform_closefolder, which also
// closes the directory.
platform_folder* platform_openfolder(const char* path)
{
    DIR* dir = path != nullptr ? opendir(path) : nullptr;
    if (dir == nullptr)
        return nullptr;
    platform_folder* folder = new platform_folder;
    folder->dir = dir;
    return folder;
}

const char* platform_nextname(platform_folder* folder)
{
    if (folder == nullptr)
        return nullptr;
    struct dirent* entry;
    // readdir returns null both at the end and on a read error, so callers see either as the end
    // of the list. The name lies in the stream's own storage; copy it to keep it past the next
    // call or the close.
    while ((entry = readdir(folder->dir)) != nullptr) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            return entry->d_name;
    }
    return nullptr;
}

int platform_closefolder(platform_folder* folder)
{
    if (folder == nullptr)
        return 0;
    // The record is deleted even when closing reports a fault, so the folder must not be used
    // again after either result.
    int result = closedir(folder->dir) == 0 ? 0 : -1;
    delete folder;
    return result;
}

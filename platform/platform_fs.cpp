// File system calls on POSIX systems (Linux).

#include "platform/platform_fs.h"

#include <sys/stat.h>
#include <unistd.h>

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
    return getcwd(buffer, (size_t)size) != nullptr ? 0 : -1;
}

int platform_mkdir(const char* path)
{
    if (path == nullptr)
        return -1;
    return mkdir(path, 0777) == 0 ? 0 : -1;
}

int platform_getfileid(const char* path, platform_fileid* id)
{
    struct stat status;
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

int platform_filestamp(const char* path, s_platform_filestamp* stamp)
{
    *stamp = s_platform_filestamp();
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0)
        return -1;
    stamp->mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    stamp->size = (long long)st.st_size;
    stamp->id = (long long)st.st_ino;
    return 0;
}

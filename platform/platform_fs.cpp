// POSIX working-directory calls.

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
    return getcwd(buffer, static_cast<size_t>(size)) != nullptr ? 0 : -1;
}

int platform_filestamp(const char* path, s_platform_filestamp* stamp)
{
    *stamp = s_platform_filestamp();
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0)
        return -1;
    stamp->mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp->size = static_cast<long long>(st.st_size);
    stamp->id = static_cast<long long>(st.st_ino);
    return 0;
}

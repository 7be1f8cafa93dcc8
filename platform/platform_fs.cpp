// POSIX working-directory calls.

#include "platform/platform_fs.h"

#include <unistd.h>

int platform_chdir(const char* path) {
    if (path == nullptr) return -1;
    return chdir(path) == 0 ? 0 : -1;
}

int platform_getcwd(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return -1;
    return getcwd(buffer, static_cast<size_t>(size)) != nullptr ? 0 : -1;
}

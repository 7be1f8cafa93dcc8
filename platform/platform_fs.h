#pragma once
// File system calls that differ between the systems the show runs on (Linux
// and Windows), for the core file system and offline rendering. Main thread.

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Makes path the process's working directory. Returns 0 on success, -1 on
// failure (the working directory is then unchanged).
int platform_chdir(const char* path);

// Writes the working directory's absolute path into buffer (size bytes,
// terminated). Returns 0 on success, -1 when it cannot be read or does not
// fit.
int platform_getcwd(char* buffer, int size);

// Makes one folder (the folder above it must exist). 0 on success, -1 on
// failure (also when something of that name exists).
int platform_mkdir(const char* path);

// What tells one file or folder from every other on the machine, also when
// reached by another path (through links): equal ids, same object.
struct platform_fileid {
    uint64_t dev;  // the volume
    uint64_t ino;  // the object on the volume
};
// 0 with *id filled, or -1 when path cannot be looked at.
int platform_getfileid(const char* path, platform_fileid* id);

// fopen, but a name only matches the file or folder on disk with the same
// letter case, also where the file system ignores case (Windows): the part
// of path from byte `checked` on must be spelt as on disk. A file that mode
// "w" would create is not there yet and matches. The part before `checked`
// (a folder the user named) is taken as it is.
FILE* platform_fopenexact(const char* path, size_t checked, const char* mode);

// What the file system says of a file, enough to tell that it changed:
// modification time in nanoseconds, size in bytes and the file's number
// (0 where the system has none). Returns 0, or -1 when the file cannot be
// looked at (the stamp is then all zero).
struct s_platform_filestamp {
    long long mtime_ns;
    long long size;
    long long id;
};
int platform_filestamp(const char* path, s_platform_filestamp* stamp);

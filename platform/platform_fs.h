#pragma once
// File system calls that differ between the systems the show runs on (Linux,
// Windows and the browser's in-memory files), for the core file system, the
// player and offline rendering. Main thread.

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

// What a path names, following links.
enum {
    PLATFORM_PATH_NONE = 0,    // nothing, or it cannot be looked at
    PLATFORM_PATH_FILE = 1,    // a regular file
    PLATFORM_PATH_FOLDER = 2,  // a folder
    PLATFORM_PATH_OTHER = 3    // anything else (a device, a pipe, a socket)
};
// What path names (PLATFORM_PATH_*). size, when not null, gets its size in
// bytes (0 when it names nothing; a folder's is the system's own figure).
int platform_pathkind(const char* path, long long* size);
// Whether the open stream reads a folder (Linux opens folders with fopen;
// their reads then fail). 0 for a null stream.
int platform_streamisfolder(FILE* stream);
// Whether files can be made in the folder path: 1 yes, 0 when it does not
// exist or cannot be written.
int platform_canwrite(const char* path);

// The names in one folder, in the order the file system gives them,
// without "." and "..".
struct platform_folder;
// Null when path cannot be read as a folder.
platform_folder* platform_openfolder(const char* path);
// The next name (text owned by the folder, valid until the next call), or
// null after the last.
const char* platform_nextname(platform_folder* folder);
// Ends the listing. 0, or -1 when the system reports a fault on closing.
int platform_closefolder(platform_folder* folder);

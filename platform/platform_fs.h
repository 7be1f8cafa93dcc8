#pragma once
// Working-directory access for the core file system's directory scan.

// Makes path the process's working directory. Returns 0 on success, -1 on
// failure (the working directory is then unchanged).
int platform_chdir(const char* path);

// Writes the working directory's absolute path into buffer (size bytes,
// terminated). Returns 0 on success, -1 when it cannot be read or does not
// fit.
int platform_getcwd(char* buffer, int size);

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

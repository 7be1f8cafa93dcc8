#pragma once
// Working-directory access for the core file system's directory scan.

// Makes path the process's working directory. Returns 0 on success, -1 on
// failure (the working directory is then unchanged).
int platform_chdir(const char* path);

// Writes the working directory's absolute path into buffer (size bytes,
// terminated). Returns 0 on success, -1 when it cannot be read or does not
// fit.
int platform_getcwd(char* buffer, int size);

#pragma once
// Process and system services that differ between the systems the show runs
// on (Linux and Windows): one implementation file each, chosen by the build.
// Any thread may call them unless a function says otherwise.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// ---------------------------------------------------------------- memory

// Usable size of a block from malloc (the allocator's own block size, at
// least what was asked for).
size_t platform_blocksize(void* block);
// A block for large pixel buffers that free() releases: in huge pages (2 MB)
// where the system hands them out on request and the block is large enough
// to fill one, since faulting such memory in small pages can cost more than
// filling it; elsewhere plain malloc. Null when out of memory.
void* platform_alloclarge(size_t bytes);

// ---------------------------------------------------------------- the process

// The running executable's path (text owned by the module), or null when
// the system does not tell.
const char* platform_selfpath(void);
// Makes stream flush at every line break (a log or a pipe then gets lines
// in order with anything else printed). Before the first output.
void platform_linebuffer(FILE* stream);
// Removes a variable from the environment. 0 on success, -1 on failure.
int platform_unsetenv(const char* name);
// Whether a display for windows is there (Linux: DISPLAY is set; Windows
// always has its desktop, a browser page its canvas).
int platform_hasdisplay(void);
// Keeps a library that the process has loaded mapped until the process
// ends, whoever frees it (Windows; elsewhere nothing is done). 1 when it was
// loaded and is now kept, 0 otherwise.
int platform_pinlibrary(const char* name);

// ---------------------------------------------------------------- other programs

// Full path of a program that the command interpreter would find on the
// PATH (Windows: with ".exe"), or an empty text when there is none.
std::string platform_findprogram(const char* name);
// arg quoted as one word for the command interpreter (sh, or cmd.exe).
std::string platform_quote(const std::string& arg);
// Runs a command line through the command interpreter with a pipe to its
// standard input ("w") or from its standard output ("r"), in binary. A
// write to a program that has ended fails instead of ending this process.
FILE* platform_popen(const char* command, const char* mode);
// Closes such a pipe and waits for the program: its exit status, or -1 when
// it could not be run or did not exit normally.
int platform_pclose(FILE* pipe);

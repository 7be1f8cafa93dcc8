#pragma once
// Helpers shared by the test suites.

#include <string>
#include <vector>

namespace testutil {

// A fresh folder below $TMPDIR (or the system's temporary folder), removed with everything in it when
// the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Writes bytes to a file, creating the folders above it. Returns false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
// Reads a whole file; an empty result when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Runs a shell command line, capturing its standard output (and standard
// error when merge_stderr is set). Returns the exit status, or -1 when it
// could not be run or was ended by a signal.
int RunCommand(const std::string& command, std::string* output, bool merge_stderr = true);

// Folder of the running test binary's build tree root (CMAKE_BINARY_DIR),
// set at compile time.
std::string BuildDir();
std::string SourceDir();

}  // namespace testutil

// ---------------------------------------------------------------- heap

#include <cstddef>

namespace testutil {

// Bytes the process holds on the heap right now: malloc's figure, or the
// address sanitizer's in its builds, where its allocator replaces malloc's
// and malloc's own figures stay empty. Not in the Windows build.
size_t HeapInUse();

}  // namespace testutil

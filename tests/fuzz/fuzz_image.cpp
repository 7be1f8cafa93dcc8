// libFuzzer harness: the resource image reader. Each input is written to a
// file and mounted as a plain image and as an image appended to a host file;
// every entry of a mount is then opened by its name, read whole, read past
// its end, read by lines, sought and loaded into a buffer, and every
// directory of the name table is listed. Reads must stay inside their entry
// and a mount must give back every block it took.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/corefile/corefile.h"
#include "core/coremem/coremem.h"

namespace {

std::string imagedir;   // a private temporary directory
std::string imagepath;  // imagedir + "/image.dat"

const unsigned char kSentinel = 0xA5;

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "fuzz_image: %s\n", what);
        abort();
    }
}

void removedir()
{
    unlink(imagepath.c_str());
    rmdir(imagedir.c_str());
}

// Reads the open handle's entry: whole, then past its end, by lines, and
// after seeks. size is the entry's size, filesize the image file's length.
void readentry(s_corefile* handle, long filesize)
{
    int32_t size = handle->size;
    check(size >= 0 && size <= filesize, "entry size outside the file");
    check(corefile_tell(handle) == 0, "a new handle is not at 0");

    // One read of the whole entry and 16 bytes more: the bytes past the end
    // are not touched, the position advances by the full request.
    std::vector<unsigned char> data((size_t)size + 16, kSentinel);
    corefile_read(data.data(), size + 16, 1, handle);
    for (size_t i = (size_t)size; i < data.size(); i++) {
        check(data[i] == kSentinel, "a read went past the end of its entry");
    }
    check(corefile_tell(handle) == size + 16, "read did not advance by the request");
    check(corefile_feof(handle) == 1, "no end of file after reading past the end");

    // By lines, as the timing script is read; every call either moves on or
    // ends the entry.
    corefile_rewind(handle);
    char line[64];
    int lines = 0;
    while (!corefile_feof(handle)) {
        int before = corefile_tell(handle);
        memset(line, kSentinel, sizeof line);
        corefile_gets(line, sizeof line, handle);
        check(memchr(line, '\0', sizeof line) != nullptr, "a line without its terminator");
        check(corefile_tell(handle) > before, "a line read that does not move on");
        check(corefile_tell(handle) <= size, "a line read past the end of its entry");
        check(++lines <= size, "more lines than bytes");
    }

    // Seeks are not clamped; a read from outside the entry reads nothing.
    const int positions[] = {0, size / 2, size - 1, size, -1, -size - 1, INT32_MAX, INT32_MIN};
    for (int position : positions) {
        corefile_seek(handle, position, 0);
        // The two extremes saturate once the entry's data start is added.
        check(corefile_tell(handle) == position || position == INT32_MAX || position == INT32_MIN,
              "tell does not give back the sought position");
        unsigned char byte[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
        corefile_read(byte, 1, 2, handle);
        check(byte[2] == kSentinel && byte[3] == kSentinel, "a two-byte read wrote more");
        if (position < 0 || position >= size)
            check(byte[0] == kSentinel, "a read outside the entry");
        corefile_seek(handle, 1, 1);
        corefile_seek(handle, 5, 2);
        corefile_gets(line, 2, handle);
    }
}

void exercisemount(long filesize)
{
    uint32_t numfiles = corefile_image.numfiles;
    for (uint32_t i = 0; i < numfiles; i++) {
        std::string name = corefile_image.names[i];
        s_corefile handle;
        memset(&handle, 0, sizeof handle);
        // An earlier entry of the same name, or one the lookup cannot reach
        // (capitals, a wrong hash), may answer instead or nothing at all.
        if (corefile_open(name.c_str(), &handle, 0)) {
            check(handle.index >= 0 && (uint32_t)handle.index < numfiles, "lookup outside the table");
            // The first entry whose stored hash and name match the lowercase name.
            std::string lower(name);
            for (char& c : lower)
                c = (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
            uint32_t first = 0;
            while (first < numfiles && (corefile_image.hashes[first] != corefile_gethash(lower.c_str()) ||
                                        lower != corefile_image.names[first])) {
                first++;
            }
            check((uint32_t)handle.index == first, "lookup did not find the first match");
            readentry(&handle, filesize);
            corefile_close(&handle);
            // The current path "/" and the name must fit the 256-byte buffer.
            void* buffer = corefile_loadbuffer(name.c_str());
            check(buffer != nullptr || name.size() + 1 >= COREFILE_LOCALPATH_SIZE,
                  "loadbuffer fails on a name that opens");
            if (buffer != nullptr)
                _wrap_free_dbg(buffer, __FILE__, __LINE__);
        }
    }

    // Every directory the table describes, one level down from the root.
    corefile_readdir("*.*");
    int entries = corefile_numfiles;
    std::vector<std::string> dirs;
    for (int i = 0; i < entries; i++) {
        check(corefile_filelist[i].name != nullptr && corefile_filelist[i].fullname != nullptr,
              "a listing entry without its names");
        check(corefile_filelist[i].size >= 0, "a negative size in the listing");
        if (corefile_filelist[i].isdir)
            dirs.push_back(corefile_filelist[i].fullname);
    }
    check((uint32_t)entries <= numfiles + 1, "a listing longer than the table");
    for (const std::string& dir : dirs) {
        corefile_chdir(dir.c_str());
        corefile_readdir("*.glsl");
        corefile_chdir("..");
    }
    corefile_chdir("/");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/oskav-fuzz-image-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    imagedir = pattern;
    imagepath = imagedir + "/image.dat";
    atexit(removedir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(imagepath.c_str(), "wb");
    check(f != nullptr, "cannot write the image");
    check(fwrite(data, 1, size, f) == size, "cannot write the image");
    fclose(f);

    uint32_t baseline = wrap_meminuse();
    for (int kind : {COREFILE_MOUNT_IMAGE, COREFILE_MOUNT_APPENDED}) {
        if (corefile_mountimage(imagepath.c_str(), kind)) {
            check(corefile_mounterror()[0] == '\0', "a mount that succeeded keeps a reason");
            exercisemount((long)size);
            corefile_closeimage();
        } else {
            check(corefile_mounterror()[0] != '\0', "a failed mount without a reason");
            check(corefile_image.numfiles == 0 && corefile_getpath() == nullptr,
                  "a failed mount left a table");
        }
        check(wrap_meminuse() == baseline, "the mount did not give back what it took");
    }
    return 0;
}

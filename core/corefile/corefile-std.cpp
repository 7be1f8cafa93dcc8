// Core file system on the C runtime's buffered files: the resource image and
// its mounting, file handles, and the current path and listings.

#include "core/corefile/corefile.h"

#include <cstdarg>
#include <climits>
#include <cstring>

#include "core/coremem/coremem.h"
#include "core/debug/coredebug.h"
#include "platform/platform_fs.h"

// Every block this module owns is counted under this file's name and the line
// of the call.
#define CF_ALLOC(size)   _wrap_malloc_dbg((size), __FILE__, __LINE__)
#define CF_FREE(pointer) _wrap_free_dbg((pointer), __FILE__, __LINE__)

// ---------------------------------------------------------------- constants

static const char kMagic[4] = {'C', 'O', 'R', 'E'};
static const int kHeaderSize = 12;
// Smallest table entry: length, hash and data start with an empty name.
static const int kMinEntrySize = 12;
static const int kMaxNameLength = 255;
// Directory levels the scan follows; curDir's 255 characters allow at most
// about half as many non-empty levels anyway.
static const int kMaxScanDepth = 160;

// ---------------------------------------------------------------- types

// One mount: everything corefile_mountimage builds and corefile_closeimage
// releases. A mount is built in the module's record with the previous one
// put aside whole, and either takes its place or is thrown away.
struct s_coremount {
    int type;                   // COREFILE_MOUNT_IMAGE or COREFILE_MOUNT_DIRECTORY
    FILE* fp;                   // image mode: the image's stream
    s_coreimage image;          // the name table
    char* localpath;            // current path (COREFILE_LOCALPATH_SIZE bytes)
    s_corefileentry* filelist;  // the last listing
    int numfiles;               // entries in filelist
    uint32_t filelist_room;     // room in filelist: the table's files plus "[..]"
    long imagestart, imageend;  // image mode: its start in the file and the end of what it may use
                                // (the file's length, or the position of an appended image's trailer)
    bool mounted;               // holds tables, a stream or path and the path buffers
};

// What differs between the two modes: an image read through one stream with
// a table of data starts, and a directory tree on disk with one stream per
// handle. Each operation has the checks of the public function done.
struct s_modeops {
    int (*readtable)(void);
    // Stream or path of the mount, released when it closes.
    void (*release)(void);
    // name is downcased.
    int (*open)(const char* name, s_corefile* handle, int openmode);
    void (*read)(void* destination, int itemsize, int count, s_corefile* handle);
    // Null where files cannot be written.
    void (*write)(const void* source, int itemsize, int count, s_corefile* handle);
    // Position of the file's first byte in the handle's positions.
    int64_t (*start)(const s_corefile* handle);
    void (*close)(s_corefile* handle);
    void (*rewind)(s_corefile* handle);
    int (*feof)(s_corefile* handle);
    // The stream to read a line from, with *limit lowered to what is left;
    // null when nothing can be read.
    FILE* (*linestream)(s_corefile* handle, int* limit);
    // Size shown in a listing for table entry i.
    int32_t (*listedsize)(uint32_t i);
    // Table names are relative: the current path's leading "/" is dropped.
    bool relativenames;
};

// ---------------------------------------------------------------- module state

static s_coremount g_mount = {COREFILE_MOUNT_IMAGE,
                              nullptr,
                              {nullptr, 0, 0, nullptr, nullptr, nullptr},
                              nullptr,
                              nullptr,
                              0,
                              0,
                              0,
                              0,
                              false};
int& corefile_mounttype = g_mount.type;
FILE*& g_fp = g_mount.fp;
s_coreimage& corefile_image = g_mount.image;
char*& corefile_localpath = g_mount.localpath;
s_corefileentry*& corefile_filelist = g_mount.filelist;
int& corefile_numfiles = g_mount.numfiles;
char corefile_pathname[COREFILE_PATHNAME_SIZE] = "";
char* corefile_dirnames[COREFILE_MAXDIRS];
int corefile_numdirs = 0;

// Directory-scan state: the directory prefix of the level being scanned
// (each component followed by "/"), how much of it is valid, and the name
// being built.
static char curDir[COREFILE_SCANNAME_SIZE];
static int diroffset = 0;
static char curFile[COREFILE_SCANNAME_SIZE];

// Names the storing scan pass may still take (the count of the first pass).
static uint32_t g_scanroom = 0;
// Directories on the current scan path, so that a link back to one of them
// is not followed round and round.
static uint64_t g_scandev[kMaxScanDepth];
static uint64_t g_scanino[kMaxScanDepth];
static int g_scandepth = 0;
// Why the last mount failed; empty after a successful one.
static char g_mounterror[256] = "";

// ---------------------------------------------------------------- internal functions

static const s_modeops& modeops(void);

static void setmounterror(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

static void setmounterror(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_mounterror, sizeof g_mounterror, format, args);
    va_end(args);
}

static char* copytext(const char* text)
{
    size_t length = strlen(text);
    char* copy = (char*)CF_ALLOC(length + 1);
    if (copy != nullptr)
        wrap_memcpy(copy, text, length + 1);
    return copy;
}

static int32_t clampposition(int64_t position)
{
    if (position > INT32_MAX)
        return INT32_MAX;
    if (position < INT32_MIN)
        return INT32_MIN;
    return (int32_t)position;
}

static bool validindex(const s_corefile* handle)
{
    return handle->index >= 0 && (uint32_t)handle->index < corefile_image.numfiles &&
           corefile_image.offsets != nullptr;
}

// Size of table entry i in image mode: up to the next entry's data start, or
// to romsize for the last entry. The mount has checked that these never
// decrease, so the result is never negative.
static int32_t entrysize(uint32_t i)
{
    if (corefile_mounttype != COREFILE_MOUNT_IMAGE)
        return 0;
    uint32_t end =
        i + 1 < corefile_image.numfiles ? corefile_image.offsets[i + 1] : (uint32_t)corefile_image.romsize;
    return (int32_t)(end - corefile_image.offsets[i]);
}

static int64_t entrystart(const s_corefile* handle)
{
    return validindex(handle) ? corefile_image.offsets[handle->index] : 0;
}

static void advance(s_corefile* handle, int64_t distance)
{
    handle->offset = clampposition((int64_t)handle->offset + distance);
}

static void releasetable(void)
{
    if (corefile_image.names != nullptr) {
        for (uint32_t i = 0; i < corefile_image.numfiles; i++) {
            if (corefile_image.names[i] != nullptr)
                CF_FREE(corefile_image.names[i]);
        }
        CF_FREE(corefile_image.names);
    }
    if (corefile_image.offsets != nullptr)
        CF_FREE(corefile_image.offsets);
    if (corefile_image.hashes != nullptr)
        CF_FREE(corefile_image.hashes);
    corefile_image.names = nullptr;
    corefile_image.offsets = nullptr;
    corefile_image.hashes = nullptr;
    corefile_image.numfiles = 0;
    corefile_image.romsize = 0;
}

static void releaselisting(void)
{
    for (int i = 0; i < corefile_numfiles; i++) {
        CF_FREE(corefile_filelist[i].name);
        CF_FREE(corefile_filelist[i].fullname);
    }
    corefile_numfiles = 0;
}

// Allocates the three table arrays for count entries, zeroed so that a
// partly read table can be released and directory mode holds defined values.
static bool allocatetable(uint32_t count)
{
    size_t n = count > 0 ? count : 1;
    corefile_image.offsets = (uint32_t*)CF_ALLOC(n * sizeof(uint32_t));
    corefile_image.names = (char**)CF_ALLOC(n * sizeof(char*));
    corefile_image.hashes = (int32_t*)CF_ALLOC(n * sizeof(int32_t));
    if (corefile_image.offsets == nullptr || corefile_image.names == nullptr ||
        corefile_image.hashes == nullptr) {
        releasetable();
        return false;
    }
    wrap_memclr(corefile_image.offsets, n * sizeof(uint32_t));
    wrap_memclr(corefile_image.names, n * sizeof(char*));
    wrap_memclr(corefile_image.hashes, n * sizeof(int32_t));
    return true;
}

static bool readbytes(void* destination, size_t count)
{
    return fread(destination, 1, count, g_fp) == count;
}

// Reads the image's 12-byte header from g_fp's position and checks that a
// table of numfiles entries fits in what the file holds after it.
static bool readimageheader(uint32_t* numfiles, int32_t* romsize)
{
    unsigned char header[kHeaderSize];
    size_t got = fread(header, 1, kHeaderSize, g_fp);
    if (got >= sizeof kMagic && memcmp(header, kMagic, sizeof kMagic) != 0) {
        setmounterror("not an image (no \"CORE\" at position %ld)", g_mount.imagestart);
        return false;
    }
    if (got < (size_t)kHeaderSize) {
        setmounterror("header cut short (%d of %d bytes)", (int)got, kHeaderSize);
        return false;
    }
    *numfiles = (uint32_t)getint(header + 4);
    *romsize = getint(header + 8);
    _dbg_printf("numfiles: %d\n", (int)*numfiles);
    _dbg_printf("romsize: %d\n", *romsize);

    long tablebytes = g_mount.imageend - (g_mount.imagestart + kHeaderSize);
    if (tablebytes < 0 || *numfiles > (uint64_t)tablebytes / kMinEntrySize) {
        setmounterror("numfiles %u does not fit in the file (%ld bytes left for the table)", *numfiles,
                      tablebytes < 0 ? 0L : tablebytes);
        return false;
    }
    return true;
}

// Reads table entry i from g_fp's position into the allocated table: its
// name length and hash, its name, and its data start, which must lie in the
// file and not before the previous entry's.
static bool readtableentry(uint32_t i)
{
    unsigned char field[8];
    if (!readbytes(field, 8)) {
        setmounterror("table cut short in entry %u", i);
        return false;
    }
    int32_t length = getint(field);
    corefile_image.hashes[i] = getint(field + 4);
    if (length < 0 || length > kMaxNameLength) {
        setmounterror("entry %u: name length %d outside 0..%d", i, length, kMaxNameLength);
        return false;
    }
    char* name = (char*)CF_ALLOC((size_t)length + 1);
    if (name == nullptr) {
        setmounterror("out of memory for the name of entry %u", i);
        return false;
    }
    corefile_image.names[i] = name;
    if (!readbytes(name, (size_t)length) || !readbytes(field, 4)) {
        setmounterror("table cut short in entry %u", i);
        return false;
    }
    name[length] = '\0';
    uint32_t start = (uint32_t)getint(field);
    if (start > (uint64_t)g_mount.imageend) {
        setmounterror("entry %u: data start %u past the end of the file (%ld bytes)", i, start,
                      g_mount.imageend);
        return false;
    }
    if (i > 0 && start < corefile_image.offsets[i - 1]) {
        setmounterror("entry %u: data start %u before the previous entry's %u", i, start,
                      corefile_image.offsets[i - 1]);
        return false;
    }
    corefile_image.offsets[i] = start;
    return true;
}

// The end of the last entry's data: inside the file and not before the
// last entry's start.
static bool checkromsize(void)
{
    int32_t romsize = corefile_image.romsize;
    uint32_t numfiles = corefile_image.numfiles;
    if (romsize < 0 || romsize > g_mount.imageend) {
        setmounterror("romsize %d outside the file (%ld bytes)", romsize, g_mount.imageend);
        return false;
    }
    if (numfiles > 0 && (uint32_t)romsize < corefile_image.offsets[numfiles - 1]) {
        setmounterror("romsize %d before the last data start %u", romsize,
                      corefile_image.offsets[numfiles - 1]);
        return false;
    }
    return true;
}

// Reads and checks the image's header and table from g_fp's position. The
// checks make every entry lie inside the image's file with sizes that are
// never negative, so no later read can leave the file, and they bound what
// is allocated by what the file holds. A table that fails a check is
// released whole.
static int readimagetable(void)
{
    uint32_t numfiles = 0;
    int32_t romsize = 0;
    if (!readimageheader(&numfiles, &romsize))
        return 0;
    if (!allocatetable(numfiles)) {
        setmounterror("out of memory for %u table entries", numfiles);
        return 0;
    }
    corefile_image.numfiles = numfiles;
    corefile_image.romsize = romsize;

    bool ok = true;
    for (uint32_t i = 0; i < numfiles && ok; i++)
        ok = readtableentry(i);
    if (ok)
        ok = checkromsize();
    if (!ok)
        releasetable();
    return ok ? 1 : 0;
}

static int readdirectorytable(void)
{
    const char* path = (const char*)corefile_image.source;
    wrap_memclr(curDir, sizeof curDir);
    wrap_memclr(curFile, sizeof curFile);
    diroffset = 0;
    corefile_image.numfiles = 0;
    g_scanroom = 0;
    corefile_opendir(path, 0);
    uint32_t count = corefile_image.numfiles;
    _dbg_printf("Found %d files\n", (int)count);

    corefile_image.numfiles = 0;
    if (!allocatetable(count)) {
        setmounterror("out of memory for %u table entries", count);
        return 0;
    }
    // The tree may gain files between the two passes; the second pass stores
    // no more than the first one counted.
    g_scanroom = count;
    wrap_memclr(curDir, sizeof curDir);
    wrap_memclr(curFile, sizeof curFile);
    diroffset = 0;
    corefile_opendir(path, 1);
    g_scanroom = 0;
    return 1;
}

// Forms the name that corefile_loadbuffer and corefile_savebuffer open: the
// current path followed by name, in the 256-byte buffer. In image mode the
// table's names are relative, so the path's leading "/" is dropped there.
// False when it does not fit.
static const char* formname(const char* name, char* buffer)
{
    const char* path = corefile_localpath != nullptr ? corefile_localpath : "";
    size_t pathlength = strlen(path);
    size_t namelength = strlen(name);
    if (pathlength + namelength >= COREFILE_LOCALPATH_SIZE)
        return nullptr;
    wrap_memcpy(buffer, path, pathlength);
    wrap_memcpy(buffer + pathlength, name, namelength + 1);
    if (modeops().relativenames && (buffer[0] == '/' || buffer[0] == '\\'))
        return buffer + 1;
    return buffer;
}

static bool isseparator(char c)
{
    return c == '/' || c == '\\';
}

// Size of a listed file in directory mode, where the table has no data
// starts: the file's size on disk.
static int32_t disksize(const char* name)
{
    const char* root = (const char*)corefile_image.source;
    if (root == nullptr)
        return 0;
    size_t length = strlen(root) + 1 + strlen(name) + 1;
    char* path = (char*)CF_ALLOC(length);
    if (path == nullptr)
        return 0;
    snprintf(path, length, "%s/%s", root, name);
    long long bytes = 0;
    int32_t size = 0;
    if (platform_pathkind(path, &bytes) != PLATFORM_PATH_NONE && bytes <= INT32_MAX) {
        size = (int32_t)bytes;
    }
    CF_FREE(path);
    return size;
}

static bool addlisting(char* name, char* fullname, int32_t size, uint8_t isdir)
{
    if (name == nullptr || fullname == nullptr || (uint32_t)corefile_numfiles >= g_mount.filelist_room) {
        if (name != nullptr)
            CF_FREE(name);
        if (fullname != nullptr)
            CF_FREE(fullname);
        return false;
    }
    s_corefileentry* entry = &corefile_filelist[corefile_numfiles++];
    entry->name = name;
    entry->fullname = fullname;
    entry->size = size;
    entry->isdir = isdir;
    return true;
}

// ---------------------------------------------------------------- mounting

// Where the image lies in the file fp holds (its whole length known to be
// length): a plain image from the start to the end, an appended one from
// the position its 4-byte trailer holds to the trailer.
static bool findimage(FILE* fp, long length, int kind, long* imagestart, long* imageend)
{
    *imagestart = 0;
    *imageend = length;
    if (kind != COREFILE_MOUNT_APPENDED)
        return true;
    unsigned char trailer[4];
    if (length < 4 || fseek(fp, length - 4, SEEK_SET) != 0 || fread(trailer, 1, 4, fp) != 4) {
        setmounterror("too short for an appended image's 4-byte trailer");
        return false;
    }
    *imageend = length - 4;
    *imagestart = (long)(uint32_t)getint(trailer);
    if (*imagestart > *imageend) {
        setmounterror("appended image start %ld outside the host file", *imagestart);
        return false;
    }
    return true;
}

// Opens the file at path that holds an image (kind COREFILE_MOUNT_IMAGE or
// _APPENDED) and finds the image in it; the stream is left at the image's
// start. Null, with the mount error set, when that cannot be done.
static FILE* openimage(const char* path, int kind, long* imagestart, long* imageend)
{
    FILE* fp = fopen(path, "rb");
    if (fp == nullptr || platform_streamisfolder(fp)) {
        _dbg_printf("could not open image: %s\n", path);
        setmounterror("cannot open %s", path);
        if (fp != nullptr)
            fclose(fp);
        return nullptr;
    }
    long length = -1;
    if (fseek(fp, 0, SEEK_END) == 0)
        length = ftell(fp);
    // Positions are 32-bit in the format and in the handles.
    if (length < 0 || length > INT32_MAX) {
        setmounterror("cannot take the length of %s, or it is 2 GiB or more", path);
        fclose(fp);
        return nullptr;
    }
    if (!findimage(fp, length, kind, imagestart, imageend)) {
        fclose(fp);
        return nullptr;
    }
    fseek(fp, *imagestart, SEEK_SET);
    return fp;
}

// Builds the mount of path into *built without touching the current one.
// The new mount is built in the module's record with the previous one put
// aside, which then takes its place again whether the build succeeded or
// not; what a failed build holds is released.
static bool buildmount(const char* path, int kind, s_coremount* built)
{
    FILE* fp = nullptr;
    long imagestart = 0;
    long imageend = 0;
    if (kind != COREFILE_MOUNT_DIRECTORY) {
        fp = openimage(path, kind, &imagestart, &imageend);
        if (fp == nullptr)
            return false;
    }

    const s_coremount previous = g_mount;
    g_mount = s_coremount{COREFILE_MOUNT_IMAGE,
                          nullptr,
                          {nullptr, 0, 0, nullptr, nullptr, nullptr},
                          nullptr,
                          nullptr,
                          0,
                          0,
                          imagestart,
                          imageend,
                          false};
    if (kind == COREFILE_MOUNT_DIRECTORY) {
        g_mount.type = COREFILE_MOUNT_DIRECTORY;
        g_mount.image.source = copytext(path);
    } else {
        g_mount.fp = fp;
        g_mount.image.source = fp;
        _dbg_printf(kind == COREFILE_MOUNT_IMAGE ? "loading from file\n" : "loading from executable\n");
    }

    int ok = 0;
    if (g_mount.image.source == nullptr) {
        setmounterror("out of memory for the mount path");
    } else {
        ok = readheader();
    }
    *built = g_mount;
    g_mount = previous;

    if (!ok) {
        // readheader released its tables; what is left is the stream or path.
        if (built->fp != nullptr)
            fclose(built->fp);
        if (kind == COREFILE_MOUNT_DIRECTORY && built->image.source != nullptr)
            CF_FREE(built->image.source);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- image mode

static void image_release(void)
{
    if (g_fp != nullptr)
        fclose(g_fp);
    g_fp = nullptr;
    corefile_image.source = nullptr;
}

static int image_open(const char* lower, s_corefile* handle, int openmode)
{
    (void)openmode;
    int32_t hash = corefile_gethash(lower);
    handle->hash = hash;
    for (uint32_t i = 0; i < corefile_image.numfiles; i++) {
        // The whole stored name must match: a stored name that only begins
        // with the requested one can reach the same hash through bytes of
        // 0x80 and above.
        if (corefile_image.hashes[i] == hash && strcmp(corefile_image.names[i], lower) == 0) {
            handle->index = (int32_t)i;
            handle->offset = (int32_t)corefile_image.offsets[i];
            handle->size = entrysize(i);
            handle->file = nullptr;
            _dbg_printf("found file at offset: %d\n", handle->offset);
            return 1;
        }
    }
    _dbg_printf("couldn't find file: %s\n", lower);
    return 0;
}

static void image_read(void* destination, int itemsize, int count, s_corefile* handle)
{
    if (!validindex(handle) || g_fp == nullptr)
        return;
    // Only the bytes of this entry are read; whatever follows it in the
    // image stays unread and the rest of destination untouched.
    int64_t request = (int64_t)itemsize * count;
    int64_t start = corefile_image.offsets[handle->index];
    int64_t position = handle->offset - start;
    int64_t size = entrysize((uint32_t)handle->index);
    if (position >= 0 && position < size) {
        int64_t n = request < size - position ? request : size - position;
        if (fseek(g_fp, handle->offset, SEEK_SET) == 0) {
            fread(destination, 1, (size_t)n, g_fp);
        }
    }
}

static void image_close(s_corefile* handle)
{
    handle->file = nullptr;
    handle->index = 0;
    handle->offset = 0;
}

static void image_rewind(s_corefile* handle)
{
    handle->offset = clampposition(entrystart(handle));
}

static int image_feof(s_corefile* handle)
{
    if (!validindex(handle))
        return 1;
    uint32_t position = (uint32_t)handle->offset - corefile_image.offsets[handle->index];
    return position >= (uint32_t)entrysize((uint32_t)handle->index) ? 1 : 0;
}

static FILE* image_linestream(s_corefile* handle, int* limit)
{
    if (!validindex(handle))
        return nullptr;
    int64_t position = handle->offset - (int64_t)corefile_image.offsets[handle->index];
    int64_t size = entrysize((uint32_t)handle->index);
    // Nothing is left in this entry: the buffer stays as the caller left it,
    // as the runtime's line reader does at the end of a file.
    if (position < 0 || position >= size)
        return nullptr;
    if (size - position + 1 < *limit)
        *limit = (int)(size - position + 1);
    return g_fp;
}

static int32_t image_listedsize(uint32_t i)
{
    return entrysize(i);
}

// ---------------------------------------------------------------- directory mode

static void directory_release(void)
{
    if (corefile_image.source != nullptr)
        CF_FREE(corefile_image.source);
    corefile_image.source = nullptr;
}

static int directory_open(const char* lower, s_corefile* handle, int openmode)
{
    const char* root = (const char*)corefile_image.source;
    handle->file = nullptr;
    if (!g_mount.mounted || root == nullptr)
        return 0;
    size_t pathlength = strlen(root) + 1 + strlen(lower) + 1;
    char* path = (char*)CF_ALLOC(pathlength);
    if (path == nullptr)
        return 0;
    snprintf(path, pathlength, "%s/%s", root, lower);
    FILE* file = platform_fopenexact(path, strlen(root) + 1, openmode == 1 ? "wb" : "rb");
    CF_FREE(path);
    long size = -1;
    if (file != nullptr && !platform_streamisfolder(file) && fseek(file, 0, SEEK_END) == 0) {
        size = ftell(file);
    }
    if (size >= 0 && size <= INT32_MAX) {
        rewind(file);
        handle->file = file;
        handle->offset = 0;
        handle->size = (int32_t)size;
        return 1;
    }
    if (file != nullptr)
        fclose(file);
    return 0;
}

static void directory_read(void* destination, int itemsize, int count, s_corefile* handle)
{
    if (handle->file != nullptr && handle->offset >= 0 &&
        fseek(handle->file, handle->offset, SEEK_SET) == 0) {
        fread(destination, (size_t)itemsize, (size_t)count, handle->file);
    }
}

static void directory_write(const void* source, int itemsize, int count, s_corefile* handle)
{
    if (handle->file != nullptr && source != nullptr && handle->offset >= 0 &&
        fseek(handle->file, handle->offset, SEEK_SET) == 0) {
        fwrite(source, (size_t)itemsize, (size_t)count, handle->file);
    }
}

static int64_t directory_start(const s_corefile*)
{
    return 0;
}

static void directory_close(s_corefile* handle)
{
    // The stream is forgotten once closed, so a second close is harmless.
    if (handle->file != nullptr)
        fclose(handle->file);
    handle->file = nullptr;
}

static void directory_rewind(s_corefile* handle)
{
    handle->offset = 0;
    if (handle->file != nullptr)
        rewind(handle->file);
}

static int directory_feof(s_corefile* handle)
{
    return handle->file != nullptr ? (feof(handle->file) ? 1 : 0) : 1;
}

static FILE* directory_linestream(s_corefile* handle, int*)
{
    return handle->file;
}

// Without data starts in the table, a listed file's size is its size on disk.
static int32_t directory_listedsize(uint32_t i)
{
    return disksize(corefile_image.names[i]);
}

// ---------------------------------------------------------------- the modes' tables

static const s_modeops kImageOps = {readimagetable, image_release,    image_open,       image_read,
                                    nullptr,        entrystart,       image_close,      image_rewind,
                                    image_feof,     image_linestream, image_listedsize, true};
static const s_modeops kDirectoryOps = {readdirectorytable,   directory_release,    directory_open,
                                        directory_read,       directory_write,      directory_start,
                                        directory_close,      directory_rewind,     directory_feof,
                                        directory_linestream, directory_listedsize, false};

static const s_modeops& modeops(void)
{
    return corefile_mounttype == COREFILE_MOUNT_DIRECTORY ? kDirectoryOps : kImageOps;
}

// ---------------------------------------------------------------- public functions: resource image

int corefile_gethash(const char* text)
{
    // Summed unsigned so that the sum wraps instead of overflowing; the bytes
    // themselves count as signed, so 0x80 and above lower it.
    uint32_t sum = 0;
    for (const char* p = text; *p != '\0'; p++) {
        sum += (uint32_t)(int32_t)(signed char)(*p);
    }
    return (int32_t)sum;
}

int32_t getint(const void* p)
{
    const unsigned char* b = (const unsigned char*)p;
    uint32_t value = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    return (int32_t)value;
}

int readheader(void)
{
    int ok = modeops().readtable();
    if (!ok)
        return 0;

    g_mount.filelist_room = corefile_image.numfiles + 1;
    corefile_filelist = (s_corefileentry*)CF_ALLOC(g_mount.filelist_room * sizeof(s_corefileentry));
    corefile_localpath = (char*)CF_ALLOC(COREFILE_LOCALPATH_SIZE);
    if (corefile_filelist == nullptr || corefile_localpath == nullptr) {
        if (corefile_filelist != nullptr)
            CF_FREE(corefile_filelist);
        if (corefile_localpath != nullptr)
            CF_FREE(corefile_localpath);
        corefile_filelist = nullptr;
        corefile_localpath = nullptr;
        g_mount.filelist_room = 0;
        releasetable();
        setmounterror("out of memory for the listing");
        return 0;
    }
    corefile_numfiles = 0;
    wrap_memclr(corefile_localpath, COREFILE_LOCALPATH_SIZE);
    strcpy(corefile_localpath, "/");
    return 1;
}

void corefile_opendir(const char* path, int store)
{
    platform_folder* dir = platform_openfolder(path);
    if (dir == nullptr) {
        _dbg_printf("error reading directory\n");
        return;
    }
    int levels = 1;
    int length = (int)strlen(path);
    for (int i = 1; i <= length - 2; i++) {
        if (path[i] == '/')
            levels++;
    }
    if (levels > 1)
        _dbg_printf("path has %d sublevels\n", levels);

    // The scan returns to the directory it started from by name rather than
    // by "..", which would go elsewhere for absolute paths and links.
    char back[4096];
    platform_fileid here;
    if (g_scandepth >= kMaxScanDepth || platform_getcwd(back, sizeof back) != 0 ||
        platform_chdir(path) != 0) {
        _dbg_printf("error reading directory\n");
        platform_closefolder(dir);
        return;
    }
    bool loop = platform_getfileid(".", &here) != 0;
    for (int i = 0; i < g_scandepth && !loop; i++) {
        loop = g_scandev[i] == here.dev && g_scanino[i] == here.ino;
    }
    if (!loop) {
        g_scandev[g_scandepth] = here.dev;
        g_scanino[g_scandepth] = here.ino;
        g_scandepth++;
        const char* name;
        while ((name = platform_nextname(dir)) != nullptr) {
            int kind = platform_pathkind(name, nullptr);
            if (kind == PLATFORM_PATH_NONE)
                continue;
            int namelength = (int)strlen(name);
            if (kind == PLATFORM_PATH_FOLDER) {
                // A directory whose prefix would not fit is skipped with all
                // it holds.
                if (diroffset + namelength + 1 > COREFILE_SCANNAME_SIZE - 1)
                    continue;
                wrap_memcpy(curDir + diroffset, name, (size_t)namelength);
                curDir[diroffset + namelength] = '/';
                diroffset += namelength + 1;
                curDir[diroffset] = '\0';
                corefile_opendir(name, store);
                diroffset -= namelength + 1;
                curDir[diroffset] = '\0';
            } else {
                if (diroffset + namelength > COREFILE_SCANNAME_SIZE - 1)
                    continue;
                wrap_memcpy(curFile, curDir, (size_t)diroffset);
                wrap_memcpy(curFile + diroffset, name, (size_t)namelength + 1);
                if (store) {
                    if (corefile_image.numfiles >= g_scanroom)
                        continue;
                    char* copy = (char*)CF_ALLOC(COREFILE_SCANNAME_SIZE);
                    if (copy == nullptr)
                        continue;
                    wrap_memcpy(copy, curFile, COREFILE_SCANNAME_SIZE);
                    corefile_image.names[corefile_image.numfiles] = copy;
                }
                corefile_image.numfiles++;
            }
        }
        g_scandepth--;
    }
    if (platform_closefolder(dir) != 0)
        printf("Error closing directory\n");
    platform_chdir(back);
}

int corefile_mountimage(const char* name, int kind)
{
    if (name == nullptr)
        name = "";
    if (kind != COREFILE_MOUNT_IMAGE && kind != COREFILE_MOUNT_APPENDED && kind != COREFILE_MOUNT_DIRECTORY) {
        setmounterror("unknown mount kind %d", kind);
        return 0;
    }
    char path[COREFILE_PATHNAME_SIZE];
    if (strlen(corefile_pathname) + strlen(name) >= sizeof path) {
        setmounterror("path too long");
        return 0;
    }
    snprintf(path, sizeof path, "%s%s", corefile_pathname, name);
    _dbg_printf("Loading resource image: %s\n", path);

    s_coremount built;
    if (!buildmount(path, kind, &built))
        return 0;
    corefile_closeimage();
    g_mount = built;
    g_mount.numfiles = 0;
    g_mount.mounted = true;
    g_mounterror[0] = '\0';
    return 1;
}

const char* corefile_mounterror(void)
{
    return g_mounterror;
}

void corefile_closeimage(void)
{
    if (!g_mount.mounted)
        return;
    modeops().release();
    releasetable();
    releaselisting();
    if (corefile_filelist != nullptr)
        CF_FREE(corefile_filelist);
    corefile_filelist = nullptr;
    g_mount.filelist_room = 0;
    if (corefile_localpath != nullptr)
        CF_FREE(corefile_localpath);
    corefile_localpath = nullptr;
    g_mount.mounted = false;
}

// ---------------------------------------------------------------- public functions: the table

uint32_t corefile_count(void)
{
    return g_mount.mounted ? corefile_image.numfiles : 0;
}

int corefile_entry(uint32_t index, s_corefileinfo* info)
{
    if (info == nullptr || index >= corefile_count())
        return 0;
    info->name = corefile_image.names[index];
    info->hash = corefile_image.hashes[index];
    info->start = corefile_image.offsets[index];
    info->size = modeops().listedsize(index);
    return 1;
}

int corefile_openentry(uint32_t index, s_corefile* handle)
{
    if (handle == nullptr || index >= corefile_count() || corefile_mounttype != COREFILE_MOUNT_IMAGE)
        return 0;
    handle->file = nullptr;
    handle->index = (int32_t)index;
    handle->offset = (int32_t)corefile_image.offsets[index];
    handle->size = entrysize(index);
    handle->hash = corefile_image.hashes[index];
    return 1;
}

// ---------------------------------------------------------------- public functions: file access

void file_downcase(char* destination, const char* source, int length)
{
    for (int i = 0; i < length; i++) {
        char c = source[i];
        destination[i] = (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
    }
}

int corefile_open(const char* name, s_corefile* handle, int openmode)
{
    if (name == nullptr || handle == nullptr)
        return 0;
    int length = (int)strlen(name);
    char* lower = (char*)CF_ALLOC((size_t)length + 1);
    if (lower == nullptr)
        return 0;
    file_downcase(lower, name, length + 1);
    int result = modeops().open(lower, handle, openmode);
    CF_FREE(lower);
    return result;
}

void corefile_read(void* destination, int itemsize, int count, s_corefile* handle)
{
    if (handle == nullptr || itemsize <= 0 || count <= 0)
        return;
    if (destination != nullptr)
        modeops().read(destination, itemsize, count, handle);
    advance(handle, (int64_t)itemsize * count);
}

void corefile_write(const void* source, int itemsize, int count, s_corefile* handle)
{
    const s_modeops& ops = modeops();
    if (ops.write == nullptr || handle == nullptr || itemsize <= 0 || count <= 0)
        return;
    ops.write(source, itemsize, count, handle);
    advance(handle, (int64_t)itemsize * count);
}

void corefile_seek(s_corefile* handle, int distance, int origin)
{
    if (handle == nullptr)
        return;
    if (origin == 0) {
        handle->offset = clampposition(modeops().start(handle) + distance);
    } else if (origin == 1) {
        advance(handle, distance);
    }
}

int corefile_tell(s_corefile* handle)
{
    if (handle == nullptr)
        return 0;
    return clampposition(handle->offset - modeops().start(handle));
}

int corefile_fsize(s_corefile* handle)
{
    return handle != nullptr ? handle->size : 0;
}

void corefile_close(s_corefile* handle)
{
    if (handle != nullptr)
        modeops().close(handle);
}

void corefile_gets(char* buffer, int buffersize, s_corefile* handle)
{
    if (buffer == nullptr || buffersize <= 0 || handle == nullptr)
        return;
    int limit = buffersize;
    FILE* stream = modeops().linestream(handle, &limit);
    if (stream == nullptr || handle->offset < 0 || fseek(stream, handle->offset, SEEK_SET) != 0) {
        return;
    }
    if (fgets(buffer, limit, stream) != nullptr) {
        long position = ftell(stream);
        if (position >= 0)
            handle->offset = clampposition(position);
    }
}

int corefile_feof(s_corefile* handle)
{
    if (handle == nullptr)
        return 1;
    return modeops().feof(handle);
}

void corefile_rewind(s_corefile* handle)
{
    if (handle != nullptr)
        modeops().rewind(handle);
}

void* corefile_loadbuffer(const char* name)
{
    if (name == nullptr)
        return nullptr;
    char buffer[COREFILE_LOCALPATH_SIZE];
    const char* full = formname(name, buffer);
    if (full == nullptr)
        return nullptr;
    s_corefile handle = {nullptr, 0, 0, 0, 0};
    if (!corefile_open(full, &handle, 0))
        return nullptr;
    // At least one byte, so that an empty file gives a buffer, not the null
    // of a file that is missing.
    size_t size = handle.size > 0 ? (size_t)handle.size : 1;
    void* data = CF_ALLOC(size);
    if (data != nullptr)
        corefile_read(data, handle.size, 1, &handle);
    corefile_close(&handle);
    return data;
}

void corefile_savebuffer(const char* name, const void* data, int size)
{
    if (name == nullptr)
        return;
    char buffer[COREFILE_LOCALPATH_SIZE];
    const char* full = formname(name, buffer);
    if (full == nullptr)
        return;
    s_corefile handle = {nullptr, 0, 0, 0, 0};
    if (!corefile_open(full, &handle, 1))
        return;
    corefile_write(data, size, 1, &handle);
    corefile_close(&handle);
}

// ---------------------------------------------------------------- public functions: directories

void corefile_chdir(const char* dir)
{
    if (dir == nullptr || corefile_localpath == nullptr)
        return;
    if (strcmp(dir, ".") == 0)
        return;

    // Built aside, so that a path that would not fit changes nothing.
    char path[COREFILE_LOCALPATH_SIZE];
    strcpy(path, corefile_localpath);
    size_t length = strlen(path);
    if (strcmp(dir, "..") == 0) {
        int cut = -1;
        for (int i = (int)length - 2; length > 1 && i >= 0; i--) {
            if (isseparator(path[i])) {
                cut = i;
                break;
            }
        }
        path[cut >= 0 ? cut : 0] = '\0';
    } else if (isseparator(dir[0])) {
        if (strlen(dir) >= sizeof path)
            return;
        strcpy(path, dir);
    } else {
        if (length + strlen(dir) >= sizeof path)
            return;
        strcat(path, dir);
    }
    length = strlen(path);
    if (length == 0 || path[length - 1] != '/') {
        if (length + 1 >= sizeof path)
            return;
        strcat(path, "/");
    }
    strcpy(corefile_localpath, path);
    _dbg_printf("localpath = %s\n", corefile_localpath);
}

char* corefile_getpath(void)
{
    return corefile_localpath;
}

void corefile_adddir(const char* name)
{
    if (name == nullptr)
        return;
    for (int i = 0; i < corefile_numdirs; i++) {
        if (strcmp(corefile_dirnames[i], name) == 0)
            return;
    }
    // The table holds 256 directories; further ones are left out of the listing.
    if (corefile_numdirs >= COREFILE_MAXDIRS)
        return;
    char* copy = copytext(name);
    if (copy == nullptr)
        return;
    corefile_dirnames[corefile_numdirs++] = copy;
}

void corefile_readdir(const char* pattern)
{
    if (pattern == nullptr || corefile_filelist == nullptr || corefile_localpath == nullptr)
        return;

    // The extension runs from the pattern's last "."; a pattern without one
    // has the empty extension, which every name ends with.
    const char* extension = strrchr(pattern, '.');
    if (extension == nullptr)
        extension = pattern + strlen(pattern);
    size_t extlength = strlen(extension);
    _dbg_printf("extension = %s, length: %d\n", extension, (int)extlength);
    bool everything = strcmp(extension, ".*") == 0;

    releaselisting();

    const char* path = corefile_localpath;
    bool root = strcmp(path, "/") == 0 || path[0] == '\0';
    if (root)
        _dbg_printf("dir is root\n");
    size_t prefixlength = root ? 0 : strlen(path) - 1;
    const char* prefix = root ? "" : path + 1;

    for (int i = 0; i < corefile_numdirs; i++)
        CF_FREE(corefile_dirnames[i]);
    corefile_numdirs = 0;
    if (!root)
        corefile_adddir("..");

    for (uint32_t i = 0; i < corefile_image.numfiles; i++) {
        const char* name = corefile_image.names[i];
        if (strncmp(name, prefix, prefixlength) != 0)
            continue;
        const char* relative = name + prefixlength;
        size_t rlength = strlen(relative);
        const char* slash = (const char*)memchr(relative, '/', rlength > 0 ? rlength - 1 : 0);
        if (slash == nullptr)
            continue;
        size_t cut = strcspn(relative, "/\\");
        char directory[COREFILE_SCANNAME_SIZE];
        if (cut >= sizeof directory)
            continue;
        wrap_memcpy(directory, relative, cut);
        directory[cut] = '\0';
        corefile_adddir(directory);
    }

    for (int i = 0; i < corefile_numdirs; i++) {
        char* directory = corefile_dirnames[i];
        size_t length = strlen(directory) + 3;
        char* shown = (char*)CF_ALLOC(length);
        if (shown != nullptr)
            snprintf(shown, length, "[%s]", directory);
        addlisting(shown, directory, 0, 1);
        corefile_dirnames[i] = nullptr;
    }
    corefile_numdirs = 0;

    for (uint32_t i = 0; i < corefile_image.numfiles; i++) {
        const char* name = corefile_image.names[i];
        if (strncmp(name, prefix, prefixlength) != 0)
            continue;
        const char* relative = name + prefixlength;
        size_t rlength = strlen(relative);
        if (memchr(relative, '/', rlength > 0 ? rlength - 1 : 0) != nullptr)
            continue;
        if (!everything &&
            (rlength < extlength || memcmp(relative + rlength - extlength, extension, extlength) != 0)) {
            continue;
        }
        int32_t size = modeops().listedsize(i);
        addlisting(copytext(relative), copytext(name), size, 0);
    }
    _dbg_printf("- ReadDIR completed!\n");
}

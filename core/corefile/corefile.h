#pragma once
// Core file system: one space of named files, read out of a packed resource
// image ("CORE" format) or, during development, from a directory tree on
// disk.
//
// Image format (all integers 32-bit little-endian, no padding):
//   "CORE", numfiles (uint32), romsize (int32), then numfiles entries of
//   L (int32), hash (int32), L name bytes, data start (uint32),
//   then the files' data back to back in table order. Data starts and
//   romsize count from the start of the file that holds the image; an image
//   appended to a host file ends with 4 bytes holding its start position.
//
// Threads: everything here belongs to the main thread. In image mode all
// handles share one stream, and the directory scan changes the process's
// working directory while it runs.

#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- types

struct s_coreimage {
    void* source;  // image mode: the image's stream (g_fp); directory mode: owned copy of the directory path
    int32_t romsize;    // end position of the last file's data
    uint32_t numfiles;  // entries in the name table
    uint32_t* offsets;  // data start of each file, from the start of the file holding the image
    char** names;       // each file's zero-terminated name
    int32_t* hashes;    // each name's hash as stored in the image
};

// Caller-owned file handle.
struct s_corefile {
    FILE* file;      // directory mode: the handle's own stream; image mode: null
    int32_t index;   // image mode: table index of the opened entry
    int32_t offset;  // image mode: position in the image's file; directory mode: position in the file
    int32_t size;    // size of the opened file in bytes
    int32_t hash;    // image mode: hash of the requested name
};

// One entry of the mounted table, as corefile_entry describes it.
struct s_corefileinfo {
    const char* name;  // as stored (owned by the mount)
    int32_t hash;      // as stored, which need not be the name's
    uint32_t start;    // image mode: data start in the image's file; directory mode: 0
    int32_t size;      // bytes: up to the next entry's data start (image mode), or on disk
};

// One line of a directory listing.
struct s_corefileentry {
    char* name;      // "[dir]" for a directory, the name relative to the current path for a file
    char* fullname;  // the bare directory name, or the complete table name of a file
    int32_t size;    // 0 for a directory
    uint8_t isdir;
};

// Mount kinds of corefile_mountimage.
enum {
    COREFILE_MOUNT_IMAGE = 0,     // an image file
    COREFILE_MOUNT_APPENDED = 1,  // a host file with an image appended
    COREFILE_MOUNT_DIRECTORY = 2  // a directory tree on disk
};

// Buffer sizes: the mount path, the current path and the names that
// corefile_loadbuffer / corefile_savebuffer form, and the directory-scan names.
enum {
    COREFILE_PATHNAME_SIZE = 1024,
    COREFILE_LOCALPATH_SIZE = 256,
    COREFILE_SCANNAME_SIZE = 256,
    COREFILE_MAXDIRS = 256
};

// ---------------------------------------------------------------- state

// The mount's parts, by their names; they are fields of the one mount record
// the module keeps, so that a mount is built aside and put in place whole.
extern int& corefile_mounttype;              // COREFILE_MOUNT_IMAGE (0) or COREFILE_MOUNT_DIRECTORY (2)
extern FILE*& g_fp;                          // the image's stream (image mode)
extern s_coreimage& corefile_image;          // the name table of the mount
extern char*& corefile_localpath;            // current path (256-byte buffer), null before a mount
extern s_corefileentry*& corefile_filelist;  // the last listing
extern int& corefile_numfiles;               // entries in corefile_filelist
extern char corefile_pathname[COREFILE_PATHNAME_SIZE];  // prefix of the mount name; empty
extern char* corefile_dirnames[COREFILE_MAXDIRS];       // subdirectories collected while listing
extern int corefile_numdirs;

// ---------------------------------------------------------------- resource image

// kind: COREFILE_MOUNT_*. Returns 1 when mounted, 0 when not. A mount that
// fails leaves everything as it was; a successful one replaces the previous
// mount. Images are verified while their table is read: nothing a corrupt
// image holds makes a later read leave the image's file.
int corefile_mountimage(const char* name, int kind);
// Why the last mount gave 0 ("" after a successful mount).
const char* corefile_mounterror(void);
// Unmounts; does nothing when nothing is mounted. The mode keeps its value.
void corefile_closeimage(void);
// Builds the name table from what the mount set up; 1 built, 0 not.
int readheader(void);
// Directory scan (directory mode): store 0 counts files, 1 also stores names.
void corefile_opendir(const char* path, int store);
// Sum of the text's bytes, each as a signed 8-bit value.
int corefile_gethash(const char* text);
// The little-endian 32-bit value at p.
int32_t getint(const void* p);

// ---------------------------------------------------------------- the table

// Entries in the mounted table (0 when nothing is mounted).
uint32_t corefile_count(void);
// Fills *info for table entry index: 1, or 0 when there is no such entry.
int corefile_entry(uint32_t index, s_corefileinfo* info);
// Opens table entry index for reading by its place in the table (image
// mode), so that entries that no name lookup reaches (capitals, a stored
// hash that is not the name's, a later duplicate) are read all the same.
// 1 opened, 0 when there is no such entry or a folder is mounted.
int corefile_openentry(uint32_t index, s_corefile* handle);

// ---------------------------------------------------------------- file access

// openmode 1 opens for writing (directory mode only), anything else reads.
// Returns 1 opened, 0 not.
int corefile_open(const char* name, s_corefile* handle, int openmode);
// Reads count items of itemsize bytes; the position advances by the full
// request. In image mode nothing past the end of the entry is read.
void corefile_read(void* destination, int itemsize, int count, s_corefile* handle);
// Directory mode only; does nothing in image mode.
void corefile_write(const void* source, int itemsize, int count, s_corefile* handle);
// origin 0 from the start, 1 from the current position; any other origin
// leaves the position unchanged. Positions are not clamped.
void corefile_seek(s_corefile* handle, int distance, int origin);
int corefile_tell(s_corefile* handle);
int corefile_fsize(s_corefile* handle);
void corefile_close(s_corefile* handle);
// One line of at most buffersize - 1 bytes, line break kept, terminated.
// When nothing is left to read the buffer is left as it was.
void corefile_gets(char* buffer, int buffersize, s_corefile* handle);
// Image mode: 1 as soon as the last byte has been consumed. Directory mode:
// the stream's end-of-file flag (set only after a read went past the end).
int corefile_feof(s_corefile* handle);
void corefile_rewind(s_corefile* handle);
// The whole file current path + name in a new buffer (release it with
// _wrap_free_dbg), or null. No terminator is added.
void* corefile_loadbuffer(const char* name);
// Writes size bytes to current path + name (directory mode only).
void corefile_savebuffer(const char* name, const void* data, int size);
// Copies length bytes, turning A-Z into a-z.
void file_downcase(char* destination, const char* source, int length);

// ---------------------------------------------------------------- directories

// ".", "..", an absolute path ("/" or "\\" first) or a name to append.
void corefile_chdir(const char* dir);
// The current path buffer ("/" after a mount; null before one).
char* corefile_getpath(void);
// Lists the current directory into corefile_filelist: subdirectories first
// ("[name]", with "[..]" outside the root), then the files whose names end
// with the pattern's extension (from its last "."; ".*" takes all files).
void corefile_readdir(const char* pattern);
void corefile_adddir(const char* name);

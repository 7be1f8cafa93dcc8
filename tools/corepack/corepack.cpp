// corepack: makes, inspects and unpacks resource images. Images are read
// through the engine's own file system (core/corefile), so the packer accepts
// exactly what the show can mount.
//
// Exit status: 0 success, 1 a bad input (one line on standard error naming
// the file and the fault), 2 wrong usage.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/corefile/corefile.h"
#include "tools/corepack/corepack_writer.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------- constants

static const int kExitOk = 0;
static const int kExitBadInput = 1;
static const int kExitUsage = 2;

// ---------------------------------------------------------------- types

struct s_command {
    const char* name;
    const char* arguments;
    const char* help;
    int numargs;
    int (*run)(char** args);
};

// ---------------------------------------------------------------- internal functions

static int fail(const std::string& file, const std::string& fault)
{
    fprintf(stderr, "corepack: %s: %s\n", file.c_str(), fault.c_str());
    return kExitBadInput;
}

static bool readwhole(const std::string& path, std::string* out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    out->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        out->append(buffer, n);
    bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

// Writes through a temporary file beside path, so that a failed run never
// leaves a half-written output under the final name.
static bool writewhole(const std::string& path, const std::string& bytes)
{
    std::string temporary = path + ".tmp";
    // A leftover (or a link) under the temporary name is removed, not followed.
    std::remove(temporary.c_str());
    FILE* f = fopen(temporary.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (fclose(f) == 0) && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

static std::string lowercase(const std::string& text)
{
    std::string out(text.size(), '\0');
    file_downcase(&out[0], text.c_str(), (int)text.size());
    return out;
}

// Mounts path as a plain image, or failing that as an image appended to a
// host file. On failure *why holds the reason that fits the file: the plain
// image's fault, unless the file does not begin like an image at all.
static bool mountany(const std::string& path, std::string* why)
{
    if (corefile_mountimage(path.c_str(), 0))
        return true;
    std::string plain = corefile_mounterror();
    if (corefile_mountimage(path.c_str(), 1))
        return true;
    if (plain.compare(0, 12, "not an image") != 0) {
        *why = plain;
    } else {
        *why = "not an image, nor a file with one appended (" + std::string(corefile_mounterror()) + ")";
    }
    return false;
}

// Entry i of the mounted table (the caller keeps i below corefile_count()).
static s_corefileinfo entryinfo(uint32_t i)
{
    s_corefileinfo info = {"", 0, 0, 0};
    corefile_entry(i, &info);
    return info;
}

// Reads entry i through a handle on its table index, so that entries that
// no name lookup reaches (capitals, a wrong hash, a later duplicate) are read
// all the same.
static std::string readentry(uint32_t i)
{
    s_corefile handle;
    if (!corefile_openentry(i, &handle))
        return std::string();
    std::string data((size_t)handle.size, '\0');
    if (handle.size > 0)
        corefile_read(&data[0], handle.size, 1, &handle);
    corefile_close(&handle);
    return data;
}

static bool hascapitals(const char* name)
{
    for (const char* p = name; *p; p++) {
        if (*p >= 'A' && *p <= 'Z')
            return true;
    }
    return false;
}

// A name that would land outside the extraction folder: absolute, or with a
// ".." component (either separator counts, as the engine's paths use both).
static bool unsafename(const char* name)
{
    if (name[0] == '\0' || name[0] == '/' || name[0] == '\\')
        return true;
    const char* p = name;
    while (true) {
        size_t length = strcspn(p, "/\\");
        if (length == 2 && p[0] == '.' && p[1] == '.')
            return true;
        if (p[length] == '\0')
            return false;
        p += length + 1;
    }
}

// Whether writing name below outdir would pass through a link that is
// already in outdir, which could lead anywhere.
static bool followslink(const std::string& outdir, const std::string& name)
{
    fs::path current = outdir;
    for (const fs::path& part : fs::path(name).parent_path()) {
        current /= part;
        std::error_code ec;
        if (fs::is_symlink(current, ec))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- commands

static int cmd_pack(char** args)
{
    std::string dir = args[0];
    std::string outpath = args[1];
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return fail(dir, "not a directory");

    struct s_found {
        std::string stored;  // lowercased relative name
        std::string original;
        fs::path path;
    };
    std::vector<s_found> found;
    fs::recursive_directory_iterator it(dir, ec), end;
    if (ec)
        return fail(dir, "cannot read: " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::error_code statec;
        if (!it->is_regular_file(statec))
            continue;
        // The image being written may sit inside the folder it is made of.
        if (fs::exists(outpath, statec) && fs::equivalent(it->path(), outpath, statec))
            continue;
        std::string relative = it->path().lexically_relative(dir).generic_string();
        found.push_back({lowercase(relative), relative, it->path()});
    }
    if (ec)
        return fail(dir, "cannot read: " + ec.message());

    std::sort(found.begin(), found.end(),
              [](const s_found& a, const s_found& b) { return a.stored < b.stored; });
    for (size_t i = 1; i < found.size(); i++) {
        if (found[i].stored == found[i - 1].stored) {
            return fail(dir, "\"" + found[i - 1].original + "\" and \"" + found[i].original +
                                 "\" differ only in letter case");
        }
    }

    std::vector<s_packentry> entries;
    for (const s_found& f : found) {
        if (f.stored.size() > 255)
            return fail(f.path.string(), "name longer than 255 bytes");
        std::string data;
        if (!readwhole(f.path.string(), &data))
            return fail(f.path.string(), "cannot read");
        entries.push_back(corepack_entry(f.stored, data));
    }
    std::string image, why;
    if (!corepack_buildimage(entries, 0, &image, &why))
        return fail(dir, why);
    if (!writewhole(outpath, image))
        return fail(outpath, "cannot write");

    // Read back what was written through the engine's reader.
    if (!corefile_mountimage(outpath.c_str(), 0) || corefile_count() != entries.size()) {
        return fail(outpath, std::string("written image does not mount: ") + corefile_mounterror());
    }
    corefile_closeimage();
    return kExitOk;
}

static int cmd_list(char** args)
{
    std::string path = args[0];
    std::string why;
    if (!mountany(path, &why))
        return fail(path, why);
    for (uint32_t i = 0; i < corefile_count(); i++) {
        s_corefileinfo e = entryinfo(i);
        printf("%-40s %10d %10u\n", e.name, e.size, e.start);
    }
    corefile_closeimage();
    return kExitOk;
}

static int cmd_extract(char** args)
{
    std::string path = args[0];
    std::string outdir = args[1];
    std::string why;
    if (!mountany(path, &why))
        return fail(path, why);

    // Every name is checked before anything is written.
    for (uint32_t i = 0; i < corefile_count(); i++) {
        std::string name = entryinfo(i).name;
        if (unsafename(name.c_str())) {
            corefile_closeimage();
            return fail(path, "entry " + std::to_string(i) + " \"" + name +
                                  "\": name is empty, absolute or has a \"..\" component");
        }
        if (followslink(outdir, name)) {
            corefile_closeimage();
            return fail(path, "entry " + std::to_string(i) + " \"" + name +
                                  "\": a folder on its way is a link in " + outdir);
        }
    }
    std::vector<std::string> written;
    for (uint32_t i = 0; i < corefile_count(); i++) {
        std::string name = entryinfo(i).name;
        // A later entry of the same name is never opened by the engine.
        if (std::find(written.begin(), written.end(), name) != written.end())
            continue;
        fs::path target = fs::path(outdir) / name;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec || !writewhole(target.string(), readentry(i))) {
            corefile_closeimage();
            return fail(target.string(), "cannot write");
        }
        written.push_back(name);
    }
    corefile_closeimage();
    return kExitOk;
}

static int cmd_verify(char** args)
{
    std::string path = args[0];
    std::string why;
    if (!mountany(path, &why))
        return fail(path, why);
    std::string fault;
    for (uint32_t i = 0; i < corefile_count() && fault.empty(); i++) {
        s_corefileinfo e = entryinfo(i);
        const char* name = e.name;
        std::string entry = "entry " + std::to_string(i) + " \"" + name + "\": ";
        int hash = corefile_gethash(name);
        if (name[0] == '\0') {
            fault = entry + "empty name";
        } else if (hascapitals(name)) {
            fault = entry + "name has capitals, so no lookup can find it";
        } else if (name[0] == '/' || name[0] == '\\') {
            fault = entry + "name begins with a separator";
        } else if (e.hash != hash) {
            fault = entry + "stored hash " + std::to_string(e.hash) + " does not match the name's " +
                    std::to_string(hash);
        } else {
            for (uint32_t j = 0; j < i; j++) {
                if (strcmp(entryinfo(j).name, name) == 0) {
                    fault = entry + "same name as entry " + std::to_string(j) + ", never found";
                    break;
                }
            }
        }
    }
    uint32_t count = corefile_count();
    corefile_closeimage();
    if (!fault.empty())
        return fail(path, fault);
    printf("%s: ok, %u files\n", path.c_str(), count);
    return kExitOk;
}

static int cmd_append(char** args)
{
    std::string hostpath = args[0];
    std::string imagepath = args[1];
    std::string outpath = args[2];
    std::string host;
    if (!readwhole(hostpath, &host))
        return fail(hostpath, "cannot read");
    std::string why;
    if (!mountany(imagepath, &why))
        return fail(imagepath, why);
    std::vector<s_packentry> entries;
    for (uint32_t i = 0; i < corefile_count(); i++) {
        s_corefileinfo e = entryinfo(i);
        entries.push_back(s_packentry{e.name, e.hash, readentry(i)});
    }
    corefile_closeimage();

    std::string out;
    if (!corepack_appendimage(host, entries, &out, &why))
        return fail(hostpath, why);
    if (!writewhole(outpath, out))
        return fail(outpath, "cannot write");
    if (!corefile_mountimage(outpath.c_str(), 1)) {
        return fail(outpath, std::string("written file does not mount: ") + corefile_mounterror());
    }
    corefile_closeimage();
    return kExitOk;
}

static const s_command kCommands[] = {
    {"pack", "DIR OUT", "pack every file below DIR into the image OUT", 2, cmd_pack},
    {"list", "IMAGE", "name, size and data start of each entry", 1, cmd_list},
    {"extract", "IMAGE DIR", "write every entry below DIR", 2, cmd_extract},
    {"verify", "IMAGE", "check that IMAGE is sound (exit 0) or name its first fault (exit 1)", 1, cmd_verify},
    {"append", "HOST IMAGE OUT", "write HOST followed by IMAGE, mountable as an appended image", 3,
     cmd_append},
};

static int usage(FILE* out)
{
    fprintf(out, "usage: corepack COMMAND ARGUMENTS\n");
    for (const s_command& c : kCommands) {
        fprintf(out, "  corepack %-8s %-15s %s\n", c.name, c.arguments, c.help);
    }
    return kExitUsage;
}

// ---------------------------------------------------------------- entry

int main(int argc, char** argv)
{
    if (argc >= 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
        usage(stdout);
        return kExitOk;
    }
    if (argc >= 2) {
        for (const s_command& c : kCommands) {
            if (strcmp(argv[1], c.name) == 0 && argc - 2 == c.numargs)
                return c.run(argv + 2);
        }
    }
    return usage(stderr);
}

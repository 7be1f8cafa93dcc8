// Image writer: the layout that core/corefile's reader expects.

#include "tools/corepack/corepack_writer.h"

#include <cstdint>

#include "core/corefile/corefile.h"

// ---------------------------------------------------------------- constants

static const uint32_t kHeaderSize = 12;
// Name length, hash and data start, 4 bytes each; the name's own bytes sit between the hash and
// the data start.
static const uint32_t kEntryFixedSize = 12;
static const size_t kMaxNameLength = 255;
// romsize is a signed 32-bit field.
static const uint64_t kMaxEnd = INT32_MAX;

// ---------------------------------------------------------------- internal functions

static void putint(std::string* out, uint32_t value)
{
    // Low byte first whatever the machine's byte order: 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; i++)
        out->push_back((char)((value >> (8 * i)) & 0xff));
}

// ---------------------------------------------------------------- public functions

s_packentry corepack_entry(const std::string& name, const std::string& data)
{
    return s_packentry{name, corefile_gethash(name.c_str()), data};
}

bool corepack_buildimage(const std::vector<s_packentry>& entries, uint32_t base, std::string* image,
                         std::string* why)
{
    // Summed in 64 bits so that large entries cannot wrap the total before it is compared with
    // kMaxEnd.
    uint64_t tablesize = 0;
    for (const s_packentry& e : entries) {
        if (e.name.size() > kMaxNameLength) {
            if (why)
                *why = "name longer than 255 bytes: " + e.name;
            return false;
        }
        tablesize += kEntryFixedSize + e.name.size();
    }
    // The first data byte, counted from the start of the file: one entry named "a.txt" gives 12 +
    // 12 + 5 = 29 at base 0, and 129 at base 100.
    uint64_t position = (uint64_t)base + kHeaderSize + tablesize;
    uint64_t romsize = position;
    for (const s_packentry& e : entries)
        romsize += e.data.size();
    // Passing this also makes the 32-bit casts below lossless, since no data start exceeds
    // romsize.
    if (romsize > kMaxEnd) {
        if (why)
            *why = "image would end at 2 GiB or beyond";
        return false;
    }

    std::string out;
    out.reserve((size_t)(romsize - base));
    out.append("CORE");
    putint(&out, (uint32_t)entries.size());
    putint(&out, (uint32_t)romsize);
    for (const s_packentry& e : entries) {
        putint(&out, (uint32_t)e.name.size());
        putint(&out, (uint32_t)e.hash);
        out.append(e.name);
        putint(&out, (uint32_t)position);
        position += e.data.size();
    }
    // Must keep the table's order, because each start was computed by adding up the sizes before
    // it.
    for (const s_packentry& e : entries)
        out.append(e.data);
    *image = std::move(out);
    return true;
}

bool corepack_appendimage(const std::string& host, const std::vector<s_packentry>& entries, std::string* out,
                          std::string* why)
{
    if (host.size() > kMaxEnd) {
        if (why)
            *why = "host file is 2 GiB or larger";
        return false;
    }
    uint32_t start = (uint32_t)host.size();
    std::string image;
    if (!corepack_buildimage(entries, start, &image, why))
        return false;
    out->assign(host);
    out->append(image);
    // romsize leaves the trailer out: a 100-byte host and a 50-byte image give romsize 150,
    // trailer value 100 and a file of 154 bytes.
    putint(out, start);
    return true;
}

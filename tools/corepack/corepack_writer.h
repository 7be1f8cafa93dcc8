#pragma once
// Writes resource images ("CORE" format, read by core/corefile). Used by the
// corepack tool and by tests that need fixture images, including broken ones:
// the writer stores names and hashes exactly as given.

#include <cstdint>
#include <string>
#include <vector>

struct s_packentry {
    std::string name;  // stored as given (the packer lowercases before)
    int32_t hash;      // stored as given; corepack_entry fills the name's hash
    std::string data;
};

// An entry with the hash that the file system computes for name.
s_packentry corepack_entry(const std::string& name, const std::string& data);

// Header, table and data of an image whose data starts and romsize count
// from base, the position the image will have in its file (0 for a plain
// image). False, with the reason in why, when the entries cannot be stored:
// a name longer than 255 bytes, or data ending at 2 GiB or beyond.
bool corepack_buildimage(const std::vector<s_packentry>& entries, uint32_t base, std::string* image,
                         std::string* why);

// host followed by the image of entries, with its data starts counting from
// the start of host, and the 4-byte trailer holding the image's start.
bool corepack_appendimage(const std::string& host, const std::vector<s_packentry>& entries, std::string* out,
                          std::string* why);

#pragma once
// Fixture images for the file-system and packer tests: built with the
// packer's writer, then damaged byte by byte where a test needs it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/corefile/corefile.h"
#include "tests/testutil.h"
#include "tools/corepack/corepack_writer.h"

namespace fixture {

inline std::string BuildImage(const std::vector<s_packentry>& entries, uint32_t base = 0)
{
    std::string image, why;
    if (!corepack_buildimage(entries, base, &image, &why))
        return std::string();
    return image;
}

// Writes the image of entries to path and returns its bytes.
inline std::string WriteImage(const std::string& path, const std::vector<s_packentry>& entries)
{
    std::string image = BuildImage(entries);
    testutil::WriteFile(path, image);
    return image;
}

// Position of table entry i (its name length field) in a plain image.
inline size_t EntryPos(const std::vector<s_packentry>& entries, size_t i)
{
    size_t position = 12;
    for (size_t j = 0; j < i; j++)
        position += 12 + entries[j].name.size();
    return position;
}

// Position of entry i's data start field.
inline size_t StartPos(const std::vector<s_packentry>& entries, size_t i)
{
    return EntryPos(entries, i) + 8 + entries[i].name.size();
}

inline void PutInt(std::string* bytes, size_t position, uint32_t value)
{
    for (int k = 0; k < 4; k++)
        (*bytes)[position + k] = (char)((value >> (8 * k)) & 0xff);
}

inline uint32_t GetInt(const std::string& bytes, size_t position)
{
    uint32_t value = 0;
    for (int k = 0; k < 4; k++)
        value |= (uint32_t)(unsigned char)bytes[position + k] << (8 * k);
    return value;
}

// The whole content of name through the file system, or "<missing>".
inline std::string ReadEntry(const char* name)
{
    s_corefile handle = {nullptr, 0, 0, 0, 0};
    if (!corefile_open(name, &handle, 0))
        return "<missing>";
    std::string data((size_t)handle.size, '\0');
    if (handle.size > 0)
        corefile_read(&data[0], handle.size, 1, &handle);
    corefile_close(&handle);
    return data;
}

}  // namespace fixture

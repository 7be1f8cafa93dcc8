// The core file system in image mode: format, mounting, lookups and reads.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/coremem/coremem.h"
#include "core/corefile/corefile.h"
#include "tests/core/image_fixture.h"
#include "tests/testutil.h"

using fixture::ReadEntry;

namespace {

// Packs small lists of entries into an image file, mounts it and checks what the public calls
// return for lookups, reads, seeks, line reads, remounts and damaged files. The mounted state is
// global: corefile_image holds the table and g_fp the one stream that handles read through, so a
// mount comes before a lookup. Mount covers plain images that must be accepted; tests of appended
// or damaged images write the bytes themselves and call corefile_mountimage directly. Teardown
// closes the image first and then compares memory use with the figure from setup, so a buffer a
// test forgets to free also fails it.
class ImageMode : public testing::Test {
protected:
    void SetUp() override { baseline_ = wrap_meminuse(); }
    void TearDown() override
    {
        corefile_closeimage();
        // Every block the file system took is back.
        EXPECT_EQ(wrap_meminuse(), baseline_);
    }

    // Writes entries as an image in the test's folder and mounts it.
    std::string Mount(const std::vector<s_packentry>& entries, const char* name = "image.dat")
    {
        std::string path = dir_.file(name);
        fixture::WriteImage(path, entries);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns a string.
        EXPECT_EQ(corefile_mountimage(path.c_str(), 0), 1) << corefile_mounterror();
        return path;
    }

    // Lives until the fixture is destroyed, which is after TearDown, so the image is closed while
    // its folder still exists.
    testutil::TempDir dir_;
    uint32_t baseline_ = 0;
};

// The hash is the plain sum of the bytes taken as signed char. 0xE9 is 233 unsigned but counts as
// -23, so "a\xE9" gives 97 - 23 = 74. An unsigned sum would agree on ASCII names and differ on the
// rest, and stored hashes would stop matching.
TEST(CoreFileHash, SumsSignedBytes)
{
    struct Case {
        const char* text;
        int hash;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 294},
        {"\xE9", -23},
        {"a\xE9", 97 - 23},
        {"\x80\x7f", -128 + 127},
        {"timing.dat", 't' + 'i' + 'm' + 'i' + 'n' + 'g' + '.' + 'd' + 'a' + 't'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(corefile_gethash(c.text), c.hash) << c.text;
}

// Lowest byte first: 78 56 34 12 reads as 0x12345678. The result is signed, so four 0xff bytes
// give -1 and a lone 0x80 in the last byte gives INT32_MIN; the mount has to refuse such values as
// lengths and positions.
TEST(CoreFileGetint, LittleEndian)
{
    const unsigned char a[4] = {0x78, 0x56, 0x34, 0x12};
    const unsigned char b[4] = {0xff, 0xff, 0xff, 0xff};
    const unsigned char c[4] = {0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(getint(a), 0x12345678);
    EXPECT_EQ(getint(b), -1);
    EXPECT_EQ(getint(c), INT32_MIN);
}

TEST(CoreFileDowncase, OnlyAsciiCapitalsChange)
{
    // The characters @ [ ` { are the direct neighbours of A, Z, a and z in ASCII, so a range check
    // that is off by one changes one of them. The byte 0xC9 is a capital in Latin-1 and must still
    // stay as it is.
    const char source[] = "AZaz@[`{09/\xC9.PNG";
    char out[sizeof source];
    // The size passed counts the terminating zero, so the whole string fits in out.
    file_downcase(out, source, sizeof source);
    EXPECT_STREQ(out, "azaz@[`{09/\xC9.png");
}

// The request is lowered and the stored name is not. "TIMING.DAT" therefore finds "timing.dat",
// while "Caps.png" is looked up as "caps.png" and never equals the stored spelling. Of two entries
// with one name the first in table order wins.
TEST_F(ImageMode, LookupIsCaseBlindButStoredCapitalsAreUnreachable)
{
    Mount({
        corepack_entry("timing.dat", "event 0\n"),
        corepack_entry("Caps.png", "caps"),
        corepack_entry("dup.txt", "first"),
        corepack_entry("dup.txt", "second"),
        corepack_entry("fx/b.glsl", "shader"),
        // Same hash as "foo": the two trailing bytes sum to zero.
        corepack_entry("foo\xE9\x17", "impostor"),
        corepack_entry("foo", "real foo"),
    });
    struct Case {
        const char* request;
        const char* content;
    };
    // The near misses pin down a full comparison: one character short, one too many, and a leading
    // slash, which corefile_open does not strip. "foo" must pass over the earlier entry with the
    // equal hash (0xE9 is -23, 0x17 is +23), so a hash match alone is not enough.
    const Case cases[] = {
        {"timing.dat", "event 0\n"},  {"Timing.DAT", "event 0\n"},  {"TIMING.DAT", "event 0\n"},
        {"caps.png", "<missing>"},    {"Caps.png", "<missing>"},    {"CAPS.PNG", "<missing>"},
        {"dup.txt", "first"},         {"fx/B.GLSL", "shader"},      {"timing.da", "<missing>"},
        {"timing.dat2", "<missing>"}, {"/timing.dat", "<missing>"}, {"", "<missing>"},
        {"foo", "real foo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadEntry(c.request), c.content) << c.request;
}

TEST_F(ImageMode, FailedLookupTouchesOnlyTheHash)
{
    Mount({corepack_entry("a.txt", "aaa")});
    // Recognisable junk in each field, in the order file, index, offset, size, hash, so that a
    // write to one of them shows. The hash is the exception: it is computed into the handle before
    // the search and stays there after a failure.
    s_corefile handle = {(FILE*)0x1, 7, 8, 9, 10};
    EXPECT_EQ(corefile_open("missing.txt", &handle, 0), 0);
    EXPECT_EQ(handle.file, (FILE*)0x1);
    EXPECT_EQ(handle.index, 7);
    EXPECT_EQ(handle.offset, 8);
    EXPECT_EQ(handle.size, 9);
    EXPECT_EQ(handle.hash, corefile_gethash("missing.txt"));
}

TEST_F(ImageMode, HandleFieldsAndSizes)
{
    std::vector<s_packentry> entries = {corepack_entry("one.bin", "12345"), corepack_entry("empty.bin", ""),
                                        corepack_entry("last.bin", "xyz")};
    // A second copy of the image is built in memory so the expected data starts can be read from
    // its raw bytes instead of being worked out again here.
    std::string image = fixture::BuildImage(entries);
    Mount(entries);
    const char* names[] = {"one.bin", "empty.bin", "last.bin"};
    const int sizes[] = {5, 0, 3};
    for (int i = 0; i < 3; i++) {
        s_corefile handle = {nullptr, -1, -1, -1, -1};
        ASSERT_EQ(corefile_open(names[i], &handle, 0), 1);
        // In image mode a handle has no stream of its own; reads go through the shared g_fp.
        EXPECT_EQ(handle.file, nullptr);
        EXPECT_EQ(handle.index, i);
        EXPECT_EQ((uint32_t)handle.offset, fixture::GetInt(image, fixture::StartPos(entries, i)));
        EXPECT_EQ(handle.size, sizes[i]);
        EXPECT_EQ(corefile_fsize(&handle), sizes[i]);
        EXPECT_EQ(handle.hash, corefile_gethash(names[i]));
        EXPECT_EQ(corefile_tell(&handle), 0);
        corefile_close(&handle);
        // Closing clears the handle's own fields only. The image stays mounted, as the next round
        // of the loop opens from it again.
        EXPECT_EQ(handle.index, 0);
        EXPECT_EQ(handle.offset, 0);
    }
}

// The table as the packer reads it: every entry in table order with its
// stored name, hash, data start and size, and a handle on each entry by its
// place, also where no name lookup reaches it.
TEST_F(ImageMode, TableEntriesByIndex)
{
    s_packentry wronghash = corepack_entry("wrong.txt", "unhashed");
    // The stored hash no longer equals the sum of the name. The table calls must hand back the
    // stored value and not a recomputed one, and opening by index must not depend on it.
    wronghash.hash += 5;
    std::vector<s_packentry> entries = {
        corepack_entry("one.bin", "12345"), corepack_entry("Caps.png", "caps"),
        corepack_entry("dup.txt", "first"), corepack_entry("dup.txt", "second"),
        corepack_entry("empty.bin", ""),    wronghash,
        corepack_entry("last.bin", "xyz")};
    std::string image = fixture::BuildImage(entries);
    EXPECT_EQ(corefile_count(), 0u) << "nothing mounted";
    Mount(entries);
    ASSERT_EQ(corefile_count(), (uint32_t)entries.size());
    for (uint32_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(entries[i].name);
        s_corefileinfo info = {nullptr, 0, 0, -1};
        ASSERT_EQ(corefile_entry(i, &info), 1);
        EXPECT_STREQ(info.name, entries[i].name.c_str());
        EXPECT_EQ(info.hash, entries[i].hash);
        EXPECT_EQ(info.start, fixture::GetInt(image, fixture::StartPos(entries, i)));
        EXPECT_EQ(info.size, (int32_t)entries[i].data.size());

        s_corefile handle = {nullptr, -1, -1, -1, -1};
        ASSERT_EQ(corefile_openentry(i, &handle), 1);
        EXPECT_EQ(handle.index, (int32_t)i);
        EXPECT_EQ(handle.size, (int32_t)entries[i].data.size());
        EXPECT_EQ(corefile_tell(&handle), 0);
        std::string data(entries[i].data.size(), '\0');
        // An empty entry has nothing to read, so the call is skipped; corefile_feof is still
        // expected to be 1 straight after opening.
        if (!data.empty())
            corefile_read(&data[0], (int)data.size(), 1, &handle);
        EXPECT_EQ(data, entries[i].data);
        EXPECT_EQ(corefile_feof(&handle), 1);
        corefile_close(&handle);
    }
    // Index numfiles is the first one out of range. The call returns 0 and must leave the caller's
    // info alone, which the preset name shows.
    s_corefileinfo info = {"untouched", 1, 2, 3};
    s_corefile handle = {nullptr, -1, -1, -1, -1};
    EXPECT_EQ(corefile_entry((uint32_t)entries.size(), &info), 0);
    EXPECT_STREQ(info.name, "untouched");
    EXPECT_EQ(corefile_openentry((uint32_t)entries.size(), &handle), 0);
    EXPECT_EQ(corefile_entry(0, nullptr), 0);
    EXPECT_EQ(corefile_openentry(0, nullptr), 0);
    // After closing, the count is 0, so even index 0 is out of range and must not reach the
    // released table.
    corefile_closeimage();
    EXPECT_EQ(corefile_count(), 0u);
    EXPECT_EQ(corefile_entry(0, &info), 0);
    EXPECT_EQ(corefile_openentry(0, &handle), 0);
}

// Here the end is a matter of position against size, so the flag is on as soon as the last byte is
// consumed, and at once for an empty entry. Files in directory mode differ: they need one more
// read past the end.
TEST_F(ImageMode, EofTurnsOnWithTheLastByte)
{
    Mount({corepack_entry("empty.bin", ""), corepack_entry("four.bin", "abcd"),
           corepack_entry("after.bin", "zz")});
    s_corefile handle;
    ASSERT_EQ(corefile_open("empty.bin", &handle, 0), 1);
    EXPECT_EQ(corefile_feof(&handle), 1);

    ASSERT_EQ(corefile_open("four.bin", &handle, 0), 1);
    char buffer[8];
    corefile_read(buffer, 3, 1, &handle);
    EXPECT_EQ(corefile_feof(&handle), 0);
    corefile_read(buffer, 1, 1, &handle);
    EXPECT_EQ(corefile_feof(&handle), 1);
    // A position before the entry (seek backwards) counts as past its end:
    // the comparison is unsigned.
    corefile_seek(&handle, -10, 1);
    EXPECT_EQ(corefile_feof(&handle), 1);
    corefile_rewind(&handle);
    EXPECT_EQ(corefile_feof(&handle), 0);
    EXPECT_EQ(corefile_tell(&handle), 0);
}

// A read is clipped to the entry, but the position moves by the full size times count that was
// asked for. Callers can't tell a short read from the position.
TEST_F(ImageMode, ReadsStopAtTheEntryEndButThePositionAdvances)
{
    Mount({corepack_entry("a.bin", "ABCDEF"), corepack_entry("b.bin", "secret")});
    s_corefile handle;
    ASSERT_EQ(corefile_open("a.bin", &handle, 0), 1);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    corefile_seek(&handle, 2, 0);
    // Asks for 2 * 5 = 10 bytes from position 2 of a 6-byte entry. Four are copied, "CDEF", the
    // other twelve bytes of the buffer keep their '#', and the position becomes 2 + 10 = 12.
    corefile_read(buffer, 2, 5, &handle);
    EXPECT_EQ(std::string(buffer, 16), "CDEF############");
    EXPECT_EQ(corefile_tell(&handle), 12);

    // Past the end nothing is read at all.
    std::memset(buffer, '#', sizeof buffer);
    corefile_read(buffer, 4, 1, &handle);
    EXPECT_EQ(std::string(buffer, 4), "####");
    EXPECT_EQ(corefile_tell(&handle), 16);

    // Before the start neither.
    corefile_seek(&handle, -3, 0);
    // The request covers positions -3 to 0, so it touches the entry's first byte, yet nothing is
    // copied. The position still moves, from -3 to 1.
    corefile_read(buffer, 4, 1, &handle);
    EXPECT_EQ(std::string(buffer, 4), "####");
    EXPECT_EQ(corefile_tell(&handle), 1);
}

TEST_F(ImageMode, SeekAndTell)
{
    // The padding entry comes first so that data.bin does not lie at the start of the image data;
    // a position counted from the wrong base would show.
    Mount({corepack_entry("pad.bin", "........"), corepack_entry("data.bin", "0123456789")});
    s_corefile handle;
    ASSERT_EQ(corefile_open("data.bin", &handle, 0), 1);
    struct Step {
        int distance;
        int origin;
        int tell;
    };
    // The steps build on one another, so their order matters. Origin 0 counts from the entry's
    // start and 1 from the current position; 2 and unknown origins leave the position alone, as in
    // {100, 2, 1} after a tell of 1. Seeking past the end is not clamped: 25 is kept in a 10-byte
    // entry.
    const Step steps[] = {
        {3, 0, 3}, {2, 1, 5},  {-4, 1, 1}, {100, 2, 1}, {-1, 2, 1},
        {5, 7, 1}, {5, -1, 1}, {0, 0, 0},  {25, 0, 25}, {9, 0, 9},
    };
    for (const Step& s : steps) {
        corefile_seek(&handle, s.distance, s.origin);
        EXPECT_EQ(corefile_tell(&handle), s.tell) << s.distance << "," << s.origin;
    }
    char c = 0;
    corefile_read(&c, 1, 1, &handle);
    EXPECT_EQ(c, '9');
    // A told position seeks back to the same byte.
    corefile_seek(&handle, 4, 0);
    int told = corefile_tell(&handle);
    corefile_seek(&handle, 3, 1);
    corefile_seek(&handle, told, 0);
    corefile_read(&c, 1, 1, &handle);
    EXPECT_EQ(c, '4');
}

TEST_F(ImageMode, WriteChangesNothing)
{
    std::string path = Mount({corepack_entry("a.bin", "abc")});
    std::string before = testutil::ReadFile(path);
    s_corefile handle;
    // Opening for writing succeeds in image mode, so the return value does not tell a caller that
    // the writes will be dropped.
    ASSERT_EQ(corefile_open("a.bin", &handle, 1), 1);
    corefile_seek(&handle, 1, 0);
    corefile_write("XY", 1, 2, &handle);
    // A dropped write doesn't move the position either, unlike a read past the end.
    EXPECT_EQ(corefile_tell(&handle), 1);
    corefile_savebuffer("a.bin", "zzz", 3);
    corefile_close(&handle);
    EXPECT_EQ(ReadEntry("a.bin"), "abc");
    // The image is closed before the file is compared, so that anything still buffered in the
    // stream would have reached the disk.
    corefile_closeimage();
    EXPECT_EQ(testutil::ReadFile(path), before);
}

TEST_F(ImageMode, LinesEndWithTheEntry)
{
    Mount({corepack_entry("text.txt", "one\ntwo\nthree\n"), corepack_entry("open.txt", "a\nb"),
           corepack_entry("next.txt", "NEXT\n")});
    s_corefile handle;
    ASSERT_EQ(corefile_open("text.txt", &handle, 0), 1);
    std::vector<std::string> lines;
    char buffer[64];
    // The limit of 10 keeps the loop finite if the end flag should never turn on. Three lines and
    // no fourth are expected, because the flag is already on after the last line break.
    while (!corefile_feof(&handle) && lines.size() < 10) {
        corefile_gets(buffer, sizeof buffer, &handle);
        lines.push_back(buffer);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "three\n"}));
    // Once at the end a further call leaves the buffer as it was.
    std::strcpy(buffer, "untouched");
    corefile_gets(buffer, sizeof buffer, &handle);
    EXPECT_STREQ(buffer, "untouched");

    // A last line without a line break stops at the entry's end, not in the
    // next entry's data.
    ASSERT_EQ(corefile_open("open.txt", &handle, 0), 1);
    corefile_gets(buffer, sizeof buffer, &handle);
    EXPECT_STREQ(buffer, "a\n");
    corefile_gets(buffer, sizeof buffer, &handle);
    EXPECT_STREQ(buffer, "b");
    EXPECT_EQ(corefile_feof(&handle), 1);

    // A short buffer splits a line; the rest comes with the next call.
    ASSERT_EQ(corefile_open("text.txt", &handle, 0), 1);
    // A size of 3 leaves room for two characters and the terminating zero, so "one\n" comes back
    // as "on" and the position is 2, not 3.
    corefile_gets(buffer, 3, &handle);
    EXPECT_STREQ(buffer, "on");
    EXPECT_EQ(corefile_tell(&handle), 2);
    corefile_gets(buffer, sizeof buffer, &handle);
    EXPECT_STREQ(buffer, "e\n");
}

// Both handles read through one stream while each keeps its own position, so a read has to move
// the stream to its handle's place first. Without that, the first line read from b would start
// where a's read had left the stream.
TEST_F(ImageMode, HandlesInterleaveOnTheSharedStream)
{
    Mount({corepack_entry("a.txt", "a1\na2\n"), corepack_entry("b.txt", "b1\nb2\n")});
    s_corefile a, b;
    ASSERT_EQ(corefile_open("a.txt", &a, 0), 1);
    ASSERT_EQ(corefile_open("b.txt", &b, 0), 1);
    char line[16];
    std::string seen;
    for (int i = 0; i < 2; i++) {
        corefile_gets(line, sizeof line, &a);
        seen += line;
        corefile_gets(line, sizeof line, &b);
        seen += line;
    }
    EXPECT_EQ(seen, "a1\nb1\na2\nb2\n");
}

// An image with no entries is valid and differs from having nothing mounted: the current path is
// "/" and not null, and the error text is empty.
TEST_F(ImageMode, EmptyTableMountsAndFindsNothing)
{
    std::string path = Mount({});
    EXPECT_EQ(corefile_image.numfiles, 0u);
    EXPECT_STREQ(corefile_getpath(), "/");
    EXPECT_EQ(ReadEntry("anything"), "<missing>");
    EXPECT_STREQ(corefile_mounterror(), "");
}

TEST_F(ImageMode, LoadBufferLooksUpRelativeToTheCurrentPath)
{
    Mount({corepack_entry("timing.dat", "root"), corepack_entry("fx/b.glsl", "in fx")});
    const std::string longname(300, 'x');
    struct Case {
        const char* dir;
        const char* name;
        const char* content;  // null: no buffer
    };
    // The current path and the name are joined before the lookup, without the leading slash: "/fx"
    // and "B.GLSL" look for fx/b.glsl. The row with "fx" is relative and works because the row
    // before it left the path at "/". The 300-character name is longer than a name can be and must
    // give null.
    const Case cases[] = {
        {"/", "timing.dat", "root"}, {"/", "fx/b.glsl", "in fx"},    {"fx", "b.glsl", "in fx"},
        {"/fx", "B.GLSL", "in fx"},  {"/fx", "timing.dat", nullptr}, {"/", longname.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        corefile_chdir(c.dir);
        void* data = corefile_loadbuffer(c.name);
        if (c.content == nullptr) {
            EXPECT_EQ(data, nullptr) << c.dir << " " << c.name;
        } else {
            ASSERT_NE(data, nullptr) << c.dir << " " << c.name;
            // The call returns no length, so only as many bytes as the expected text has are
            // compared, and no terminating zero is relied on.
            EXPECT_EQ(std::string((char*)data, std::strlen(c.content)), c.content);
            // The caller owns the buffer. Without this free the memory check in TearDown would
            // fail.
            _wrap_free_dbg(data, __FILE__, __LINE__);
        }
    }
}

// The last four bytes of a host file hold the position where the image begins. Data starts in the
// table count from the start of the whole file, not of the image, so appending has to rewrite
// them.
TEST_F(ImageMode, AppendedImageCountsFromTheHostStart)
{
    std::vector<s_packentry> entries = {corepack_entry("a.txt", "alpha"), corepack_entry("b.txt", "bravo")};
    std::string host(100, 'h');
    for (size_t i = 0; i < host.size(); i++)
        host[i] = (char)('A' + i % 26);
    std::string out, why;
    ASSERT_TRUE(corepack_appendimage(host, entries, &out, &why)) << why;
    std::string path = dir_.file("host.bin");
    testutil::WriteFile(path, out);

    ASSERT_EQ(corefile_mountimage(path.c_str(), 1), 1) << corefile_mounterror();
    EXPECT_EQ(ReadEntry("a.txt"), "alpha");
    EXPECT_EQ(ReadEntry("b.txt"), "bravo");
    // The trailer's position, plus the 12-byte header, plus two entries of 12 fixed bytes and a
    // 5-character name, is where the first data begins. With an image at 100 that is 100 + 12 + 34
    // = 146.
    EXPECT_EQ(corefile_image.offsets[0], fixture::GetInt(out, out.size() - 4) + 12 + 2 * (12 + 5));
    corefile_closeimage();
    // As a plain image the host file is no image at all.
    EXPECT_EQ(corefile_mountimage(path.c_str(), 0), 0);

    // An image appended without rewriting its data starts reads the host's
    // bytes at those positions.
    std::string plain = fixture::BuildImage(entries);
    std::string raw = host + plain;
    // Four bytes are added as a place for the trailer and then overwritten with the host's length,
    // 100, which is where the plain image begins.
    raw += std::string(4, '\0');
    fixture::PutInt(&raw, raw.size() - 4, (uint32_t)host.size());
    std::string rawpath = dir_.file("raw.bin");
    testutil::WriteFile(rawpath, raw);
    ASSERT_EQ(corefile_mountimage(rawpath.c_str(), 1), 1) << corefile_mounterror();
    uint32_t start = fixture::GetInt(plain, fixture::StartPos(entries, 0));
    // The unrewritten start is 12 + 34 = 46, which lies inside the 100 host bytes. Position 46
    // holds letter 46 % 26 = 20 of the repeating alphabet, so the entry reads "UVWXY" instead of
    // "alpha".
    EXPECT_EQ(ReadEntry("a.txt"), host.substr(start, 5));
}

TEST_F(ImageMode, AppendedTrailerMustPointAtAnImage)
{
    std::string good = fixture::BuildImage({corepack_entry("a.txt", "alpha")});
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The length 4 is given explicitly because a string built from the literal alone would end at
    // its first zero byte. A correct trailer would be 8, the length of "HOSTDATA"; 0 points at the
    // host text, and 0xff is 255 in a file of 46 bytes.
    std::string pointsAtHost = "HOSTDATA" + good + std::string("\0\0\0\0", 4);
    std::string pointsPast = "HOSTDATA" + good + std::string("\xff\x00\x00\x00", 4);
    const Case cases[] = {
        {"trailer points at host bytes", pointsAtHost},
        {"trailer points past the end", pointsPast},
        {"shorter than a trailer", "abc"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        std::string path = dir_.file("host.bin");
        testutil::WriteFile(path, c.bytes);
        EXPECT_EQ(corefile_mountimage(path.c_str(), 1), 0) << c.what;
        EXPECT_STRNE(corefile_mounterror(), "") << c.what;
        EXPECT_EQ(corefile_getpath(), nullptr) << c.what;
    }
}

TEST_F(ImageMode, RemountReplacesAndFailedMountKeepsThePrevious)
{
    Mount({corepack_entry("first.txt", "1")}, "first.dat");
    // Taken with one table held, as the measure for the last check of this test. The 64 bytes
    // allowed there cover small differences such as the longer second name.
    uint32_t withFirst = wrap_meminuse();
    Mount({corepack_entry("second.txt", "2")}, "second.dat");
    EXPECT_EQ(ReadEntry("first.txt"), "<missing>");
    EXPECT_EQ(ReadEntry("second.txt"), "2");
    // No entry lies under "sub"; the path is set all the same. It gives the failed mounts
    // something other than the default "/" to preserve.
    corefile_chdir("sub");

    // Failures of every kind leave the second mount in place, path included.
    std::string junk = dir_.file("junk.dat");
    // Sixteen bytes, more than the 12-byte header, so the file is refused for its content and not
    // for being short.
    testutil::WriteFile(junk, "JUNKJUNKJUNKJUNK");
    struct Case {
        const char* what;
        std::string name;
        int kind;
    };
    const Case cases[] = {
        {"missing file", dir_.file("nothere.dat"), 0},
        {"missing host", dir_.file("nothere.dat"), 1},
        {"not an image", junk, 0},
        {"unknown kind", junk, 3},
        {"negative kind", junk, -1},
        {"a directory", dir_.path(), 0},
        {"path too long", std::string(2000, 'p'), 0},
    };
    for (const Case& c : cases) {
        uint32_t before = wrap_meminuse();
        EXPECT_EQ(corefile_mountimage(c.name.c_str(), c.kind), 0) << c.what;
        EXPECT_STRNE(corefile_mounterror(), "") << c.what;
        // A failed mount must not leave its own kind behind, as the mode decides how later opens
        // work.
        EXPECT_EQ(corefile_mounttype, 0) << c.what;
        // Found although the current path is "/sub/": corefile_open takes the name as given, and
        // only the buffer calls join the path.
        EXPECT_EQ(ReadEntry("second.txt"), "2") << c.what;
        EXPECT_STREQ(corefile_getpath(), "/sub/") << c.what;
        EXPECT_EQ(wrap_meminuse(), before) << c.what;
    }
    // One table is held, not two.
    EXPECT_LE(wrap_meminuse(), withFirst + 64);
}

// Closing has to be repeatable because TearDown closes again after tests that did so themselves.
TEST_F(ImageMode, CloseWithoutMountAndTwiceDoesNothing)
{
    corefile_closeimage();
    Mount({corepack_entry("a.txt", "a")});
    corefile_closeimage();
    corefile_closeimage();
    EXPECT_EQ(g_fp, nullptr);
    EXPECT_EQ(corefile_image.numfiles, 0u);
    EXPECT_EQ(corefile_getpath(), nullptr);
    EXPECT_EQ(ReadEntry("a.txt"), "<missing>");
    EXPECT_EQ(corefile_mounttype, 0);
}

// Damaged images: each must be refused with a reason, taking nothing with it.
TEST_F(ImageMode, CorruptImagesAreRefused)
{
    const std::vector<s_packentry> entries = {corepack_entry("alpha.txt", "AAAA"),
                                              corepack_entry("beta.txt", "BBBBBB"),
                                              corepack_entry("gamma.txt", "GG")};
    const std::string good = fixture::BuildImage(entries);
    // Entry sizes are not stored. A size is the next entry's data start minus its own, and for the
    // last entry romsize minus its start, which is why the starts may not decrease and romsize may
    // not lie before the last one. Here the table ends at 74, the starts are 74, 78 and 84, and
    // the file has 86 bytes.
    const size_t e1 = fixture::EntryPos(entries, 1);
    const size_t s0 = fixture::StartPos(entries, 0);
    const size_t s1 = fixture::StartPos(entries, 1);
    const size_t s2 = fixture::StartPos(entries, 2);
    const uint32_t start0 = fixture::GetInt(good, s0);
    const uint32_t start1 = fixture::GetInt(good, s1);
    const uint32_t start2 = fixture::GetInt(good, s2);

    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;  // part of corefile_mounterror()
    };
    std::vector<Case> cases;
    // Works on a fresh copy of the good image and changes four bytes, so a case has a single fault
    // and its reason can be told apart.
    auto patched = [&](size_t position, uint32_t value) {
        std::string bytes = good;
        fixture::PutInt(&bytes, position, value);
        return bytes;
    };
    cases.push_back({"empty file", "", "cut short"});
    cases.push_back({"magic only", "COR", "cut short"});
    cases.push_back({"wrong magic", "KORE" + good.substr(4), "not an image"});
    cases.push_back({"header cut in numfiles", good.substr(0, 6), "cut short"});
    cases.push_back({"header cut in romsize", good.substr(0, 11), "cut short"});
    // Cut inside the table: the table no longer fits what numfiles claims,
    // or an entry ends early.
    for (size_t cut : {(size_t)12, (size_t)15, (size_t)20, s0 + 2, e1 + 6, s2 + 3}) {
        cases.push_back({"cut in the table", good.substr(0, cut), ""});
    }
    cases.push_back({"cut in the data", good.substr(0, good.size() - 1), "romsize"});
    cases.push_back({"huge numfiles", patched(4, 0xffffffffu), "numfiles"});
    // Four entries need at least 12 + 4 * 12 = 60 bytes, so the count looks possible for this
    // file. The fourth entry would start at 74, where the data "AAAA" stands in place of a name
    // length.
    cases.push_back({"numfiles one too many", patched(4, 4), ""});
    // 86 / 12 is 7, and seven minimal entries take 84 bytes. That fits the file only if the
    // 12-byte header is forgotten: with it, 96 are needed.
    cases.push_back({"numfiles just past the file", patched(4, (uint32_t)(good.size() / 12)), "numfiles"});
    cases.push_back({"negative name length", patched(e1, 0xffffffffu), "name length"});
    cases.push_back({"name length 256", patched(e1, 256), "name length"});
    // 200 is within the limit for a name, so the length has to be checked against the rest of the
    // file as well.
    cases.push_back({"name length past the file", patched(e1, 200), ""});
    cases.push_back({"data starts decrease", patched(s1, start0 - 1), "before the previous"});
    // One past the file's length is refused; a start equal to the length is allowed, as the test
    // after this one shows.
    cases.push_back({"data start past the end", patched(s2, (uint32_t)(good.size() + 1)), "past the end"});
    cases.push_back({"data start negative", patched(s0, 0x80000000u), "past the end"});
    cases.push_back({"romsize before last start", patched(8, start2 - 1), "romsize"});
    cases.push_back({"romsize past the end", patched(8, (uint32_t)(good.size() + 1)), "romsize"});
    cases.push_back({"romsize negative", patched(8, 0xfffffff0u), "romsize"});
    (void)start1;

    std::string path = dir_.file("corrupt.dat");
    for (const Case& c : cases) {
        testutil::WriteFile(path, c.bytes);
        uint32_t before = wrap_meminuse();
        EXPECT_EQ(corefile_mountimage(path.c_str(), 0), 0) << c.what;
        std::string reason = corefile_mounterror();
        EXPECT_NE(reason, "") << c.what;
        // Searching for an empty string succeeds at position 0, so for cases without a named
        // reason the check above is the one that counts.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        // The table may be partly built when the fault is found, and that part has to be released
        // too.
        EXPECT_EQ(wrap_meminuse(), before) << c.what;
        EXPECT_EQ(corefile_image.numfiles, 0u) << c.what;
        EXPECT_EQ(g_fp, nullptr) << c.what;
        EXPECT_EQ(corefile_getpath(), nullptr) << c.what;
    }

    // The untouched image mounts, so the cases above fail for their damage.
    testutil::WriteFile(path, good);
    ASSERT_EQ(corefile_mountimage(path.c_str(), 0), 1) << corefile_mounterror();
    EXPECT_EQ(ReadEntry("beta.txt"), "BBBBBB");
}

TEST_F(ImageMode, EdgesThatStayInsideTheFileAreAccepted)
{
    // A last entry that ends exactly at the end of the file, and empty entries
    // whose data start equals the file's length.
    std::vector<s_packentry> entries = {corepack_entry("a.txt", "abc"), corepack_entry("z1", ""),
                                        corepack_entry("z2", "")};
    std::string image = fixture::BuildImage(entries);
    // These two checks make sure the fixture really produces the limits: with names of 5, 2 and 2
    // characters the table ends at 12 + 17 + 14 + 14 = 57, the three data bytes end at 60, and
    // both empty entries start at 60, the file's length.
    ASSERT_EQ(fixture::GetInt(image, 8), image.size());
    ASSERT_EQ(fixture::GetInt(image, fixture::StartPos(entries, 2)), image.size());
    std::string path = dir_.file("edge.dat");
    testutil::WriteFile(path, image);
    ASSERT_EQ(corefile_mountimage(path.c_str(), 0), 1) << corefile_mounterror();
    EXPECT_EQ(ReadEntry("a.txt"), "abc");
    EXPECT_EQ(ReadEntry("z2"), "");
}

}  // namespace

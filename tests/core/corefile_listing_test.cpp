// The current path and directory listings over an image's name table.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/coremem/coremem.h"
#include "core/corefile/corefile.h"
#include "tests/core/image_fixture.h"
#include "tests/testutil.h"

namespace {

struct Shown {
    std::string name;
    std::string fullname;
    int size;
    int isdir;
    bool operator==(const Shown& o) const
    {
        return name == o.name && fullname == o.fullname && size == o.size && isdir == o.isdir;
    }
};

// GoogleTest picks this up when a comparison of listings fails, so the report shows readable
// entries instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "{" << s.name << ", " << s.fullname << ", " << s.size << ", " << s.isdir << "}";
}

// Each corefile_readdir refills the global corefile_filelist and corefile_numfiles. Copying the
// entries into strings of our own lets a test hold two listings at once, as the comparison of
// "anything.glsl" with "*.glsl" does.
std::vector<Shown> List(const char* pattern)
{
    corefile_readdir(pattern);
    std::vector<Shown> out;
    for (int i = 0; i < corefile_numfiles; i++) {
        const s_corefileentry& e = corefile_filelist[i];
        out.push_back({e.name, e.fullname, e.size, e.isdir});
    }
    return out;
}

class Listing : public testing::Test {
protected:
    // Read before any mount, so TearDown can demand that closing the image gives back every
    // counted byte that the mount, the path changes and the listings took.
    void SetUp() override { baseline_ = wrap_meminuse(); }
    void TearDown() override
    {
        // The close has to come before the comparison, since a mounted image still holds counted
        // memory. It also runs after the test that mounts nothing.
        corefile_closeimage();
        EXPECT_EQ(wrap_meminuse(), baseline_);
    }
    void Mount(const std::vector<s_packentry>& entries)
    {
        std::string path = dir_.file("image.dat");
        fixture::WriteImage(path, entries);
        ASSERT_EQ(corefile_mountimage(path.c_str(), 0), 1) << corefile_mounterror();
    }
    void MountTree()
    {
        // The contents are 1 to 5 bytes long, each length used once, so the size in a listing
        // tells which file an entry describes. No entry is stored for a directory; fx and fx/sub
        // exist only as parts of file names.
        Mount({corepack_entry("a.png", "1"), corepack_entry("fx/b.glsl", "22"),
               corepack_entry("fx/c.glsl", "333"), corepack_entry("fx/sub/d.glsl", "4444"),
               corepack_entry("e.glsl", "55555")});
    }

    testutil::TempDir dir_;
    uint32_t baseline_ = 0;
};

TEST_F(Listing, RootAndSubdirectory)
{
    MountTree();
    // Directories come first and pass whatever the filter says, with brackets around the shown
    // name but not around fullname. The filter drops a.png only.
    EXPECT_EQ(List("*.glsl"), (std::vector<Shown>{{"[fx]", "fx", 0, 1}, {"e.glsl", "e.glsl", 5, 0}}));
    EXPECT_EQ(List("*.*"), (std::vector<Shown>{
                               {"[fx]", "fx", 0, 1}, {"a.png", "a.png", 1, 0}, {"e.glsl", "e.glsl", 5, 0}}));
    corefile_chdir("fx");
    EXPECT_STREQ(corefile_getpath(), "/fx/");
    // A file's fullname runs from the image root, without a leading slash, while a directory's is
    // just the step to take from here, such as "sub" or "..". The file fx/sub/d.glsl shows up only
    // through [sub].
    EXPECT_EQ(List("*.*"), (std::vector<Shown>{{"[..]", "..", 0, 1},
                                               {"[sub]", "sub", 0, 1},
                                               {"b.glsl", "fx/b.glsl", 2, 0},
                                               {"c.glsl", "fx/c.glsl", 3, 0}}));
    // Letter case counts in the filter; the part before the extension does not.
    EXPECT_EQ(List("*.GLSL"), (std::vector<Shown>{{"[..]", "..", 0, 1}, {"[sub]", "sub", 0, 1}}));
    EXPECT_EQ(List("anything.glsl"), List("*.glsl"));
    corefile_chdir("sub");
    EXPECT_EQ(List("*.glsl"), (std::vector<Shown>{{"[..]", "..", 0, 1}, {"d.glsl", "fx/sub/d.glsl", 4, 0}}));
    // Changing directory does not ask whether any file lies there. The path is taken, and the
    // listing then has just the way back up.
    corefile_chdir("/nothere");
    EXPECT_EQ(List("*.*"), (std::vector<Shown>{{"[..]", "..", 0, 1}}));
}

TEST_F(Listing, ChangeDirectory)
{
    MountTree();
    struct Case {
        const char* from;
        const char* dir;
        const char* to;
    };
    // 300 characters exceed the path buffer both as a relative and as an absolute name. These
    // strings are locals that outlive the loop, because the cases keep only their c_str()
    // pointers.
    const std::string longname(300, 'x');
    const std::string longAbsolute = "/" + longname;
    // With a slash on both sides this makes 252 characters, 253 with the terminator, which fits in
    // 256. Going on to "abcd" would need 252 + 5 + 1 = 258, so that case must leave the path as it
    // was.
    const std::string fits(250, 'y');
    const std::string fitsPath = "/" + fits + "/";
    // Only a dir that is exactly ".." or "." is interpreted; in "a/../b" the dots stay in the
    // path. A leading backslash marks an absolute path just as a slash does, and is kept as
    // written.
    const Case cases[] = {
        {"/fx/", "..", "/"},
        {"/fx/sub/", "..", "/fx/"},
        {"/", "..", "/"},
        {"/", "/fx", "/fx/"},
        {"/", "\\fx", "\\fx/"},
        {"/fx/", ".", "/fx/"},
        {"/fx/", "sub", "/fx/sub/"},
        {"/fx/", "sub/", "/fx/sub/"},
        {"/", "a/../b", "/a/../b/"},
        {"/fx/", "/", "/"},
        // Changes that would not fit the 256-byte path change nothing.
        {"/fx/", longname.c_str(), "/fx/"},
        {"/fx/", longAbsolute.c_str(), "/fx/"},
        {"/", fits.c_str(), fitsPath.c_str()},
        {fitsPath.c_str(), "abcd", fitsPath.c_str()},
        {fitsPath.c_str(), "..", "/"},
    };
    for (const Case& c : cases) {
        // Every from is absolute, so a case does not depend on where the one before it ended. The
        // assertion confirms the starting point before the step under test.
        corefile_chdir(c.from);
        ASSERT_STREQ(corefile_getpath(), c.from);
        corefile_chdir(c.dir);
        EXPECT_STREQ(corefile_getpath(), c.to) << c.from << " + " << c.dir;
    }
}

TEST_F(Listing, ExtensionFilterNeedsTheWholeExtension)
{
    // One near miss for each rule: "png" has no dot, "y.PNG" differs in case and "z.pngx" goes on
    // past the extension. ".png" matches although nothing stands before its dot.
    Mount({corepack_entry("png", "1"), corepack_entry("x.png", "2"), corepack_entry(".png", "3"),
           corepack_entry("y.PNG", "4"), corepack_entry("z.pngx", "5")});
    std::vector<std::string> names;
    for (const Shown& s : List("*.png"))
        names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"x.png", ".png"}));
    // No "." at all: every file.
    EXPECT_EQ(List("*").size(), 5u);
}

TEST_F(Listing, ParentEntryBeyondTheFileCount)
{
    // Every file lies below /fx/, so the listing there holds one entry more
    // than the table has files.
    Mount({corepack_entry("fx/a", "a"), corepack_entry("fx/b", "b")});
    corefile_chdir("fx");
    // The names a and b have no dot, yet "*.*" lists them: that pattern means every file, not
    // every file with an extension.
    EXPECT_EQ(List("*.*"),
              (std::vector<Shown>{{"[..]", "..", 0, 1}, {"a", "fx/a", 1, 0}, {"b", "fx/b", 1, 0}}));
    // Listing again replaces the old listing whole.
    EXPECT_EQ(List("*.*").size(), 3u);
}

TEST_F(Listing, AtMostTheDirectoryTableHolds)
{
    std::vector<s_packentry> entries;
    char name[32];
    // Each file sits in a directory of its own, so the root has 300 directories and no files to
    // show.
    for (int i = 0; i < 300; i++) {
        std::snprintf(name, sizeof name, "d%03d/f", i);
        entries.push_back(corepack_entry(name, ""));
    }
    Mount(entries);
    std::vector<Shown> shown = List("*.*");
    // The first 256 directories in image order stay, d000 to d255, and the other 44 are left out.
    // This must be an assertion that stops the test, as front() and back() need a vector that
    // isn't empty.
    ASSERT_EQ(shown.size(), 256u);
    EXPECT_EQ(shown.front().name, "[d000]");
    EXPECT_EQ(shown.back().name, "[d255]");
}

TEST_F(Listing, NothingBeforeAMount)
{
    // With no image mounted, a change of directory must not bring a path into being:
    // corefile_getpath still gives null, not "/".
    corefile_chdir("fx");
    corefile_readdir("*.*");
    EXPECT_EQ(corefile_getpath(), nullptr);
    EXPECT_EQ(corefile_numfiles, 0);
}

TEST_F(Listing, AddDirKeepsEachNameOnce)
{
    MountTree();
    // corefile_adddir works on the same global table that listings use, so the count is reset to
    // make the first name land in slot 0.
    corefile_numdirs = 0;
    for (const char* d : {"b", "a", "b", "c", "a"})
        corefile_adddir(d);
    // Five calls leave b, a, c: repeats are dropped and the order is that of first arrival, not
    // sorted.
    ASSERT_EQ(corefile_numdirs, 3);
    EXPECT_STREQ(corefile_dirnames[0], "b");
    EXPECT_STREQ(corefile_dirnames[1], "a");
    EXPECT_STREQ(corefile_dirnames[2], "c");
    // A listing starts from an empty table and releases what it collected.
    corefile_readdir("*.*");
    EXPECT_EQ(corefile_numdirs, 0);
}

}  // namespace

// The core file system in directory mode: the scan and files on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/coremem/coremem.h"
#include "core/corefile/corefile.h"
#include "platform/platform_fs.h"
#include "tests/core/image_fixture.h"
#include "tests/testutil.h"

using fixture::ReadEntry;

namespace {

std::string WorkingDir()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

std::vector<std::string> TableNames()
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < corefile_image.numfiles; i++)
        names.push_back(corefile_image.names[i]);
    std::sort(names.begin(), names.end());
    return names;
}

class DirectoryMode : public testing::Test {
protected:
    void SetUp() override
    {
        start_ = WorkingDir();
        baseline_ = wrap_meminuse();
    }
    void TearDown() override
    {
        corefile_closeimage();
        corefile_mounttype = 0;
        EXPECT_EQ(wrap_meminuse(), baseline_);
        EXPECT_EQ(chdir(start_.c_str()), 0);
    }
    void Mount(const std::string& path)
    {
        ASSERT_EQ(corefile_mountimage(path.c_str(), 2), 1) << corefile_mounterror();
        ASSERT_EQ(corefile_mounttype, 2);
    }

    testutil::TempDir dir_;
    std::string start_;
    uint32_t baseline_ = 0;
};

TEST_F(DirectoryMode, ScanFindsNestedFilesAndKeepsTheWorkingDirectory)
{
    std::string root = dir_.file("tree");
    testutil::WriteFile(root + "/a/b/x.png", "x");
    testutil::WriteFile(root + "/y.png", "y");
    testutil::WriteFile(root + "/Mixed/Case.TXT", "m");
    platform_mkdir((root + "/emptydir").c_str());

    // By absolute path, and by a relative one from the tree's parent.
    Mount(root);
    EXPECT_EQ(TableNames(), (std::vector<std::string>{"Mixed/Case.TXT", "a/b/x.png", "y.png"}));
    EXPECT_EQ(WorkingDir(), start_);
    EXPECT_STREQ((const char*)corefile_image.source, root.c_str());

    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    std::string here = WorkingDir();
    Mount("tree");
    EXPECT_EQ(TableNames(), (std::vector<std::string>{"Mixed/Case.TXT", "a/b/x.png", "y.png"}));
    EXPECT_EQ(WorkingDir(), here);
    Mount("./tree/a/");
    EXPECT_EQ(TableNames(), (std::vector<std::string>{"b/x.png"}));
    EXPECT_EQ(WorkingDir(), here);
}

// A folder's table through the public calls: the names the scan found, the
// sizes on disk, no data starts, and no opening by index.
TEST_F(DirectoryMode, TableEntriesGiveTheSizesOnDisk)
{
    std::string root = dir_.file("tree");
    testutil::WriteFile(root + "/a/four.txt", "four");
    testutil::WriteFile(root + "/nine.bin", "123456789");
    testutil::WriteFile(root + "/zero", "");
    Mount(root);
    ASSERT_EQ(corefile_count(), 3u);
    std::vector<std::string> found;
    for (uint32_t i = 0; i < corefile_count(); i++) {
        s_corefileinfo info = {nullptr, 0, 1, -1};
        ASSERT_EQ(corefile_entry(i, &info), 1);
        found.push_back(std::string(info.name) + "=" + std::to_string(info.size));
        EXPECT_EQ(info.start, 0u) << info.name;
        s_corefile handle = {nullptr, 0, 0, 0, 0};
        EXPECT_EQ(corefile_openentry(i, &handle), 0) << info.name;
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a/four.txt=4", "nine.bin=9", "zero=0"}));
}

TEST_F(DirectoryMode, EmptyOrMissingDirectoryMountsEmpty)
{
    platform_mkdir(dir_.file("empty").c_str());
    for (const std::string& path : {dir_.file("empty"), dir_.file("missing")}) {
        Mount(path);
        EXPECT_EQ(corefile_image.numfiles, 0u) << path;
        EXPECT_STREQ(corefile_getpath(), "/");
        EXPECT_EQ(WorkingDir(), start_);
    }
}

TEST_F(DirectoryMode, LinksBackUpTheTreeAreNotFollowedRound)
{
    std::string root = dir_.file("tree");
    testutil::WriteFile(root + "/x.txt", "x");
    testutil::WriteFile(root + "/sub/y.txt", "y");
    std::error_code error;
    std::filesystem::create_directory_symlink(".", root + "/self", error);
    // Windows makes links only with a privilege, Wine not at all.
    if (error == std::errc::function_not_supported || error == std::errc::operation_not_permitted)
        GTEST_SKIP() << "no folder links here: " << error.message();
    ASSERT_FALSE(error) << error.message();
    std::filesystem::create_directory_symlink("..", root + "/sub/up", error);
    ASSERT_FALSE(error) << error.message();
    Mount(root);
    EXPECT_EQ(TableNames(), (std::vector<std::string>{"sub/y.txt", "x.txt"}));
    EXPECT_EQ(WorkingDir(), start_);
}

TEST_F(DirectoryMode, NamesThatDoNotFitAreSkipped)
{
    std::string root = dir_.file("tree");
    std::string deep(200, 'd');
    std::string longfile(100, 'f');
    testutil::WriteFile(root + "/" + deep + "/short.txt", "s");
    testutil::WriteFile(root + "/" + deep + "/" + longfile, "too long");
    std::string deeper = root + "/" + deep + "/" + std::string(60, 'e');
    testutil::WriteFile(deeper + "/gone.txt", "dir prefix too long");
    testutil::WriteFile(root + "/" + std::string(255, 'n'), "exactly 255");
    Mount(root);
    EXPECT_EQ(TableNames(), (std::vector<std::string>{deep + "/short.txt", std::string(255, 'n')}));
    EXPECT_EQ(WorkingDir(), start_);
}

TEST_F(DirectoryMode, LinesNeedOneMoreReadBeforeEof)
{
    testutil::WriteFile(dir_.file("timing.dat"), "one\ntwo\n");
    Mount(dir_.path());
    s_corefile handle;
    ASSERT_EQ(corefile_open("TIMING.DAT", &handle, 0), 1);
    EXPECT_EQ(handle.size, 8);
    EXPECT_EQ(corefile_tell(&handle), 0);
    char buffer[32];
    std::vector<std::string> lines;
    while (!corefile_feof(&handle) && lines.size() < 10) {
        std::strcpy(buffer, "prepared");
        corefile_gets(buffer, sizeof buffer, &handle);
        lines.push_back(buffer);
    }
    // The runtime's end-of-file flag turns on only once a read went past the
    // end; that read leaves the caller's buffer as it was.
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "prepared"}));
    corefile_close(&handle);
}

TEST_F(DirectoryMode, SeekTellReadAndWrite)
{
    Mount(dir_.path());
    s_corefile handle;
    ASSERT_EQ(corefile_open("out.bin", &handle, 1), 1);
    EXPECT_EQ(handle.size, 0);
    corefile_write("hello world", 1, 11, &handle);
    EXPECT_EQ(corefile_tell(&handle), 11);
    corefile_seek(&handle, 6, 0);
    corefile_write("W", 1, 1, &handle);
    corefile_close(&handle);
    corefile_close(&handle);  // a second close is harmless
    EXPECT_EQ(testutil::ReadFile(dir_.file("out.bin")), "hello World");

    ASSERT_EQ(corefile_open("Out.Bin", &handle, 0), 1);
    EXPECT_EQ(handle.size, 11);
    corefile_seek(&handle, 4, 0);
    corefile_seek(&handle, 2, 1);
    corefile_seek(&handle, 50, 2);
    EXPECT_EQ(corefile_tell(&handle), 6);
    char buffer[8] = {};
    corefile_read(buffer, 5, 1, &handle);
    EXPECT_STREQ(buffer, "World");
    EXPECT_EQ(corefile_feof(&handle), 0);
    corefile_rewind(&handle);
    EXPECT_EQ(corefile_tell(&handle), 0);
    corefile_read(buffer, 5, 1, &handle);
    EXPECT_STREQ(buffer, "hello");
    corefile_close(&handle);
}

TEST_F(DirectoryMode, OpenLowercasesTheNameOnDisk)
{
    testutil::WriteFile(dir_.file("lower.txt"), "l");
    testutil::WriteFile(dir_.file("Upper.txt"), "u");
    platform_mkdir(dir_.file("folder").c_str());
    Mount(dir_.path());
    EXPECT_EQ(ReadEntry("LOWER.TXT"), "l");
    EXPECT_EQ(ReadEntry("Upper.txt"), "<missing>");
    EXPECT_EQ(ReadEntry("missing.txt"), "<missing>");
    // A directory is not a file to read.
    EXPECT_EQ(ReadEntry("folder"), "<missing>");
}

// Names are lowered and then must be spelt as on disk, on every system: a
// file or folder whose name differs only in letter case is another file,
// also where the file system itself ignores case (Windows). So a show that
// works from a folder on one system works on the other, and a write never
// replaces a file of another spelling.
TEST_F(DirectoryMode, NamesDifferingOnlyInCaseAreOtherFiles)
{
    testutil::WriteFile(dir_.file("Upper.txt"), "u");
    testutil::WriteFile(dir_.file("Mixed/inner.txt"), "m");
    testutil::WriteFile(dir_.file("plain/inner.txt"), "p");
    Mount(dir_.path());
    EXPECT_EQ(ReadEntry("upper.txt"), "<missing>");
    EXPECT_EQ(ReadEntry("Mixed/inner.txt"), "<missing>");  // the folder is Mixed on disk
    EXPECT_EQ(ReadEntry("PLAIN/Inner.TXT"), "p");

    s_corefile handle;
    if (corefile_open("UPPER.TXT", &handle, 1)) {
        corefile_write("w", 1, 1, &handle);
        corefile_close(&handle);
    }
    EXPECT_EQ(testutil::ReadFile(dir_.file("Upper.txt")), "u");
}

TEST_F(DirectoryMode, BuffersJoinTheCurrentPath)
{
    Mount(dir_.path());
    const char data[] = {'a', '\0', 'b'};
    corefile_savebuffer("x.bin", data, 3);
    EXPECT_EQ(testutil::ReadFile(dir_.file("x.bin")), std::string(data, 3));
    void* loaded = corefile_loadbuffer("x.bin");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::memcmp(loaded, data, 3), 0);
    _wrap_free_dbg(loaded, __FILE__, __LINE__);

    platform_mkdir(dir_.file("sub").c_str());
    corefile_chdir("sub");
    corefile_savebuffer("y.bin", "yy", 2);
    EXPECT_EQ(testutil::ReadFile(dir_.file("sub/y.bin")), "yy");
    EXPECT_EQ(corefile_loadbuffer("x.bin"), nullptr);

    // An empty file gives a buffer; a missing one does not.
    testutil::WriteFile(dir_.file("sub/empty.bin"), "");
    void* empty = corefile_loadbuffer("empty.bin");
    EXPECT_NE(empty, nullptr);
    _wrap_free_dbg(empty, __FILE__, __LINE__);
    // Into a directory that does not exist nothing is written.
    corefile_chdir("/nothere");
    corefile_savebuffer("z.bin", "z", 1);
    EXPECT_FALSE(testutil::FileExists(dir_.file("nothere/z.bin")));
}

TEST_F(DirectoryMode, ListingShowsDiskSizes)
{
    testutil::WriteFile(dir_.file("a.txt"), "12345");
    testutil::WriteFile(dir_.file("d/b.txt"), "12");
    Mount(dir_.path());
    corefile_readdir("*.*");
    ASSERT_EQ(corefile_numfiles, 2);
    EXPECT_STREQ(corefile_filelist[0].name, "[d]");
    EXPECT_STREQ(corefile_filelist[1].name, "a.txt");
    EXPECT_EQ(corefile_filelist[1].size, 5);
}

TEST_F(DirectoryMode, HandlesAfterCloseImageFailToOpen)
{
    testutil::WriteFile(dir_.file("a.txt"), "a");
    Mount(dir_.path());
    corefile_closeimage();
    // The mode stays; with nothing mounted there is nothing to open.
    EXPECT_EQ(corefile_mounttype, 2);
    s_corefile handle;
    EXPECT_EQ(corefile_open("a.txt", &handle, 0), 0);
    EXPECT_EQ(corefile_loadbuffer("a.txt"), nullptr);
}

}  // namespace

// The platform layer's file system calls that the core file system, the
// player and offline rendering stand on: what a path names, folder listings,
// folders read as streams, and writable folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform_fs.h"
#include "tests/testutil.h"

namespace {

// Every test starts from the same small tree: a file of 7 bytes, an empty file, and a folder
// holding one file of 1 byte.
class PlatformFs : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running on half a tree. The folder
        // sub has to be made before inner.txt can be written into it.
        ASSERT_TRUE(testutil::WriteFile(dir_.file("seven.bin"), "1234567"));
        ASSERT_TRUE(testutil::WriteFile(dir_.file("empty"), ""));
        ASSERT_EQ(platform_mkdir(dir_.file("sub").c_str()), 0);
        ASSERT_TRUE(testutil::WriteFile(dir_.file("sub/inner.txt"), "x"));
    }

    testutil::TempDir dir_;
};

TEST_F(PlatformFs, PathKindTellsFilesFromFoldersAndGivesFileSizes)
{
    struct Case {
        std::string path;
        int kind;
        long long size;  // -1: not checked (a folder's size is the system's own)
    } cases[] = {
        {dir_.file("seven.bin"), PLATFORM_PATH_FILE, 7},
        {dir_.file("empty"), PLATFORM_PATH_FILE, 0},
        {dir_.file("sub/inner.txt"), PLATFORM_PATH_FILE, 1},
        {dir_.file("sub"), PLATFORM_PATH_FOLDER, -1},
        {dir_.path(), PLATFORM_PATH_FOLDER, -1},
        {dir_.file("missing"), PLATFORM_PATH_NONE, 0},
        {dir_.file("seven.bin/below"), PLATFORM_PATH_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A start value that no case expects shows whether the call really wrote the size. For a
        // path that names nothing it must write 0, not leave the variable alone.
        long long size = 12345;
        EXPECT_EQ(platform_pathkind(c.path.c_str(), &size), c.kind);
        if (c.size >= 0) {
            EXPECT_EQ(size, c.size);
        }
        // The size is optional: a null pointer must give the same kind.
        EXPECT_EQ(platform_pathkind(c.path.c_str(), nullptr), c.kind);
    }
    EXPECT_EQ(platform_pathkind(nullptr, nullptr), PLATFORM_PATH_NONE);
}

TEST_F(PlatformFs, FolderListingGivesEveryNameOnceWithoutTheDotEntries)
{
    // The names are in sorted order to match the sort below. The first case has no inner.txt,
    // since a listing does not go down into subfolders, and the last shows that a trailing slash
    // changes nothing.
    struct Case {
        std::string folder;
        std::vector<std::string> names;
    } cases[] = {
        {dir_.path(), {"empty", "seven.bin", "sub"}},
        {dir_.file("sub"), {"inner.txt"}},
        {dir_.path() + "/", {"empty", "seven.bin", "sub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        platform_folder* folder = platform_openfolder(c.folder.c_str());
        ASSERT_NE(folder, nullptr);
        std::vector<std::string> names;
        const char* name;
        // Each name is copied into a string before the next call, so nothing here relies on the
        // returned pointer lasting longer.
        while ((name = platform_nextname(folder)) != nullptr)
            names.push_back(name);
        // Past the end it stays at the end.
        EXPECT_EQ(platform_nextname(folder), nullptr);
        EXPECT_EQ(platform_closefolder(folder), 0);
        // The system hands out names in no fixed order. Sorting makes them comparable and keeps
        // duplicates, so a name given twice would still fail the test.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(PlatformFs, WhatIsNoFolderDoesNotOpenAsOne)
{
    // A missing path, a plain file and a null path all give a null folder. The next two calls
    // accept that null, reporting the end of the names and a close that succeeded, so a caller may
    // pass on a failed open unchecked.
    EXPECT_EQ(platform_openfolder(dir_.file("missing").c_str()), nullptr);
    EXPECT_EQ(platform_openfolder(dir_.file("seven.bin").c_str()), nullptr);
    EXPECT_EQ(platform_openfolder(nullptr), nullptr);
    EXPECT_EQ(platform_nextname(nullptr), nullptr);
    EXPECT_EQ(platform_closefolder(nullptr), 0);
}

TEST_F(PlatformFs, StreamOnAFolderIsToldFromOneOnAFile)
{
    FILE* file = fopen(dir_.file("seven.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(platform_streamisfolder(file), 0);
    fclose(file);
    // Where the C runtime opens folders at all (Linux), the stream is known
    // for one.
    FILE* folder = fopen(dir_.file("sub").c_str(), "rb");
    // On Windows fopen refuses a folder, which leaves nothing to ask about, so the check is
    // skipped there instead of failing.
    if (folder != nullptr) {
        EXPECT_EQ(platform_streamisfolder(folder), 1);
        fclose(folder);
    }
    // A null stream counts as no folder, the same answer as for a file.
    EXPECT_EQ(platform_streamisfolder(nullptr), 0);
}

TEST_F(PlatformFs, CanWriteIntoFoldersThatExist)
{
    // Here 1 means yes and 0 no, unlike platform_mkdir and platform_closefolder, where 0 is
    // success. A folder that doesn't exist is not writable, whether only its last part is missing
    // or its parent as well.
    EXPECT_EQ(platform_canwrite(dir_.path().c_str()), 1);
    EXPECT_EQ(platform_canwrite(dir_.file("sub").c_str()), 1);
    EXPECT_EQ(platform_canwrite(dir_.file("missing").c_str()), 0);
    EXPECT_EQ(platform_canwrite(dir_.file("missing/deeper").c_str()), 0);
    EXPECT_EQ(platform_canwrite(nullptr), 0);
}

}  // namespace

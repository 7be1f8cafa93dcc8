// The image packer as a program: pack, list, extract, verify and append on
// small folders and images made here, and the inputs it must refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/corefile/corefile.h"
#include "tests/core/image_fixture.h"
#include "tests/testutil.h"
#include "tools/corepack/corepack_writer.h"

namespace fs = std::filesystem;

namespace {

// Runs the built packer as a child process and judges it by exit status, its two output streams
// and the files it leaves behind. Test inputs come either from a folder written to disk and
// packed, or from images assembled entry by entry with the fixture helpers, which can hold names
// and damage that a packed folder would not give. Results are read back by the engine's own
// corefile code in this process, by parsing the list output, or by walking the extracted folder.
// The corefile code keeps its mounted image in a global, so a test must close it before the next
// one starts.
struct Result {
    int status;       // exit status, -1 for a crash
    std::string out;  // standard output
    std::string err;  // standard error
};

class Corepack : public testing::Test {
protected:
    // A failed ASSERT returns from the test body at once and skips the close there, so the global
    // image is released here. This also runs when nothing is mounted, and the close must accept
    // that.
    void TearDown() override { corefile_closeimage(); }

    // The arguments are pasted into the command line without quotes, so a path with a space would
    // split in two. Standard error goes to a file of its own, which lets tests count its lines
    // without the normal output mixed in. Each run overwrites that file, so it is read back before
    // returning.
    Result Run(const std::string& arguments)
    {
        Result r;
        std::string errfile = dir_.file("stderr.txt");
        r.status = testutil::RunCommand(std::string(COREPACK_PATH) + " " + arguments + " 2>" + errfile,
                                        &r.out, false);
        r.err = testutil::ReadFile(errfile);
        return r;
    }

    // A small tree with capitals, nested folders, an empty and a binary file.
    std::string MakeTree(const std::string& name = "tree")
    {
        std::string root = dir_.file(name);
        testutil::WriteFile(root + "/Shaders/Fx.GLSL", "void main() {}\n");
        testutil::WriteFile(root + "/timing.dat", "event 0 0 0 0\n");
        // The length is given because the string holds zero bytes; without it the text would end
        // after "PNG" and the file would have 4 bytes instead of 6.
        testutil::WriteFile(root + "/pics/a.png", std::string("\x89PNG\0\0", 6));
        testutil::WriteFile(root + "/pics/deep/b.bin", std::string(300, '\0') + "tail");
        testutil::WriteFile(root + "/empty.txt", "");
        return root;
    }

    // The tree's files under their stored (lowercased) names, in stored order.
    static std::vector<std::pair<std::string, std::string>> TreeEntries()
    {
        // Must match MakeTree file for file, with names lowercased and sorted by byte. Tests
        // compare by position, so a file added there needs its pair here in the right place.
        return {{"empty.txt", ""},
                {"pics/a.png", std::string("\x89PNG\0\0", 6)},
                {"pics/deep/b.bin", std::string(300, '\0') + "tail"},
                {"shaders/fx.glsl", "void main() {}\n"},
                {"timing.dat", "event 0 0 0 0\n"}};
    }

    // Stores the entries as given, without going through the pack command, so tests can make
    // images with duplicate or escaping names.
    std::string WriteImage(const std::string& name, const std::vector<s_packentry>& entries)
    {
        std::string path = dir_.file(name);
        fixture::WriteImage(path, entries);
        return path;
    }

    // The test framework builds a new fixture object for each test, so names such as out.dat can
    // be reused between tests without meeting.
    testutil::TempDir dir_;
};

struct Listed {
    std::string name;
    long size;
    long start;
};

// Fields are split at white space, so "timing.dat 14 456" gives that name, size 14 and start 456.
// A line that does not yield a word and two numbers is dropped silently, which is why callers
// compare the number of rows before they index them.
std::vector<Listed> ParseList(const std::string& text)
{
    std::vector<Listed> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        Listed l;
        std::istringstream fields(line);
        if (fields >> l.name >> l.size >> l.start)
            out.push_back(l);
    }
    return out;
}

// Every file below root, relative names with "/", and their bytes.
std::vector<std::pair<std::string, std::string>> ReadTree(const std::string& root)
{
    std::vector<std::pair<std::string, std::string>> out;
    // A missing folder counts as an empty one, since the iterator would throw on it. Tests of
    // refused extractions rely on this: the target may never have been created.
    if (!fs::exists(root))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Folders are not reported, so an empty folder left behind does not show in the result.
        if (!e.is_regular_file())
            continue;
        out.push_back(
            {e.path().lexically_relative(root).generic_string(), testutil::ReadFile(e.path().string())});
    }
    // The iterator gives no fixed order; sorting makes the result comparable with TreeEntries.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Corepack, PackStoresLowercaseSortedNamesTheEngineReads)
{
    std::string tree = MakeTree();
    std::string image = dir_.file("out.dat");
    Result r = Run("pack " + tree + " " + image);
    ASSERT_EQ(r.status, 0) << r.err;

    // Kind 0 expects the image to begin at the file's first byte; the append test mounts with kind
    // 1.
    ASSERT_EQ(corefile_mountimage(image.c_str(), 0), 1) << corefile_mounterror();
    const auto expected = TreeEntries();
    // This has to stop the test on a mismatch, because the loop below indexes expected by the
    // image's own count.
    ASSERT_EQ(corefile_image.numfiles, expected.size());
    for (uint32_t i = 0; i < corefile_image.numfiles; i++) {
        EXPECT_EQ(corefile_image.names[i], expected[i].first);
        // The stored hash must be the one the engine computes from the lowercased name, or its
        // lookups would miss the entry.
        EXPECT_EQ(corefile_image.hashes[i], corefile_gethash(expected[i].first.c_str()));
    }
    // Looked up under any letter case, as the show asks for its files.
    EXPECT_EQ(fixture::ReadEntry("Shaders/FX.glsl"), "void main() {}\n");
    EXPECT_EQ(fixture::ReadEntry("PICS/DEEP/B.BIN"), std::string(300, '\0') + "tail");
    EXPECT_EQ(fixture::ReadEntry("empty.txt"), "");
    corefile_closeimage();

    // The same input gives the same bytes.
    std::string again = dir_.file("again.dat");
    ASSERT_EQ(Run("pack " + tree + " " + again).status, 0);
    // Comparing whole files also catches things the engine never looks at, such as a time stamp or
    // an order taken from the directory listing.
    EXPECT_EQ(testutil::ReadFile(image), testutil::ReadFile(again));

    EXPECT_EQ(Run("verify " + image).status, 0);
}

TEST_F(Corepack, ListShowsNamesSizesAndBackToBackStarts)
{
    std::string tree = MakeTree();
    std::string image = dir_.file("out.dat");
    ASSERT_EQ(Run("pack " + tree + " " + image).status, 0);
    Result r = Run("list " + image);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Listed> listed = ParseList(r.out);
    const auto expected = TreeEntries();
    ASSERT_EQ(listed.size(), expected.size()) << r.out;
    // The data begin right after the table: 12 bytes of header, then 12 bytes plus the name for
    // each entry. The five names have 59 characters together, so the first start is 12 + 60 + 59 =
    // 131.
    long tableend = 12;
    for (const auto& e : expected)
        tableend += 12 + (long)e.first.size();
    EXPECT_EQ(listed[0].start, tableend);
    for (size_t i = 0; i < listed.size(); i++) {
        EXPECT_EQ(listed[i].name, expected[i].first);
        EXPECT_EQ(listed[i].size, (long)expected[i].second.size()) << listed[i].name;
        if (i + 1 < listed.size()) {
            // An empty file shares its start with the next one: empty.txt and pics/a.png both
            // start at 131, then pics/deep/b.bin follows at 137.
            EXPECT_EQ(listed[i].start + listed[i].size, listed[i + 1].start);
        }
    }
    // The last entry has no neighbour to check against, so it is held to the file's end:
    // timing.dat starts at 456 and has 14 bytes, which makes a file of 470 bytes.
    EXPECT_EQ(listed.back().start + listed.back().size, (long)testutil::ReadFile(image).size());
}

TEST_F(Corepack, PackLeavesOutTheImageWhenItIsWrittenInsideItsFolder)
{
    std::string tree = MakeTree();
    std::string image = tree + "/self.dat";
    ASSERT_EQ(Run("pack " + tree + " " + image).status, 0);
    // A second run finds the first run's image in the folder.
    ASSERT_EQ(Run("pack " + tree + " " + image).status, 0);
    ASSERT_EQ(corefile_mountimage(image.c_str(), 0), 1) << corefile_mounterror();
    // Had the packer taken in its own earlier output, self.dat would be a sixth entry.
    EXPECT_EQ(corefile_image.numfiles, TreeEntries().size());
}

TEST_F(Corepack, PackRefusesFoldersItCannotStore)
{
    // Names that clash once lowercased.
    std::string clash = dir_.file("clash");
    // Both paths become sub/name.txt. The file system has to tell letter case apart, or the second
    // write would replace the first and leave nothing to clash.
    testutil::WriteFile(clash + "/Sub/Name.txt", "1");
    testutil::WriteFile(clash + "/sub/name.TXT", "2");
    // A relative name over 255 bytes, made of components that each fit.
    std::string deep = dir_.file("deep");
    // 100 + 1 + 100 + 1 + 60 gives 262 characters, over the limit as a whole while no component is
    // longer than 100.
    std::string longname = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(60, 'f');
    testutil::WriteFile(deep + "/" + longname, "x");
    testutil::WriteFile(dir_.file("plainfile"), "x");

    struct Case {
        std::string dir;
        std::vector<std::string> fault;  // parts of the error line
    };
    const Case cases[] = {
        {clash, {"Sub/Name.txt", "sub/name.TXT", "letter case"}},
        {deep, {"255"}},
        {dir_.file("plainfile"), {"not a directory"}},
        {dir_.file("missing"), {"not a directory"}},
    };
    for (const Case& c : cases) {
        std::string image = dir_.file("refused.dat");
        Result r = Run("pack " + c.dir + " " + image);
        // Status 1 means the input was refused; 2 is kept for a wrong command line.
        EXPECT_EQ(r.status, 1) << c.dir;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const std::string& part : c.fault)
            EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
        EXPECT_FALSE(testutil::FileExists(image)) << c.dir;
        // A refusal must not leave a half-written image under the temporary name either.
        EXPECT_FALSE(testutil::FileExists(image + ".tmp")) << c.dir;
    }
}

TEST_F(Corepack, ExtractWritesEveryEntryBack)
{
    std::string tree = MakeTree();
    std::string image = dir_.file("out.dat");
    ASSERT_EQ(Run("pack " + tree + " " + image).status, 0);
    std::string out = dir_.file("extracted");
    Result r = Run("extract " + image + " " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadTree(out), TreeEntries());

    // Packing what was extracted gives the same image.
    std::string repacked = dir_.file("repacked.dat");
    ASSERT_EQ(Run("pack " + out + " " + repacked).status, 0);
    // This holds because the extracted names are already lowercase, so packing them changes
    // nothing and the sort gives the same order.
    EXPECT_EQ(testutil::ReadFile(repacked), testutil::ReadFile(image));
}

TEST_F(Corepack, ExtractTakesTheFirstOfTwoEntriesWithOneName)
{
    std::string image =
        WriteImage("dup.dat", {corepack_entry("dup.txt", "first"), corepack_entry("dup.txt", "second")});
    std::string out = dir_.file("extracted");
    // Extract accepts the duplicate and succeeds, while verify reports the same kind of image as
    // faulty.
    ASSERT_EQ(Run("extract " + image + " " + out).status, 0);
    EXPECT_EQ(ReadTree(out), (std::vector<std::pair<std::string, std::string>>{{"dup.txt", "first"}}));
}

TEST_F(Corepack, ExtractRefusesNamesThatLeaveTheFolderAndWritesNothing)
{
    // The names climb out directly or after first going down, are absolute, or are empty.
    // Backslashes must be treated as separators too, even where the platform allows them in file
    // names.
    const char* names[] = {"../evil.txt", "a/../../evil.txt",    "..", "/abs.txt",
                           "\\abs.txt",   "a\\..\\..\\evil.txt", ""};
    // Extracting one level down leaves room to see an escape: from box/inner, both "../evil.txt"
    // and "a/../../evil.txt" would land in box.
    std::string out = dir_.file("box/inner");
    for (const char* name : names) {
        // A sound entry first: nothing at all may be written.
        std::string image =
            WriteImage("unsafe.dat", {corepack_entry("ok.txt", "fine"), corepack_entry(name, "escaped")});
        Result r = Run("extract " + image + " " + out);
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("unsafe.dat"), std::string::npos) << r.err;
        // Entries are counted from 0, so this is the second one, the bad name.
        EXPECT_NE(r.err.find("entry 1"), std::string::npos) << r.err;
        // ok.txt must be missing as well, so extract has to check all the names before it writes
        // the first file.
        EXPECT_TRUE(ReadTree(dir_.file("box")).empty()) << name;
        EXPECT_FALSE(testutil::FileExists(dir_.file("evil.txt"))) << name;
        EXPECT_FALSE(testutil::FileExists("/abs.txt")) << name;
    }
    // A link already in the folder is not followed out of it.
    std::string linked = dir_.file("linked");
    std::string outside = dir_.file("outside");
    fs::create_directories(linked);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, linked + "/link");
    // The name itself is harmless; only the link on disk leads outside. Checking names alone would
    // therefore not catch this case.
    std::string image = WriteImage("link.dat", {corepack_entry("link/evil.txt", "escaped")});
    Result r = Run("extract " + image + " " + linked);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("link"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadTree(outside).empty());

    // ".." inside a longer component is an ordinary name.
    image = WriteImage("fine.dat", {corepack_entry("a..b/..c", "ok")});
    ASSERT_EQ(Run("extract " + image + " " + out).status, 0);
    EXPECT_EQ(testutil::ReadFile(out + "/a..b/..c"), "ok");
}

TEST_F(Corepack, VerifyNamesTheFirstFault)
{
    const std::vector<s_packentry> good = {corepack_entry("a.txt", "aaaa"), corepack_entry("b.txt", "bb")};
    std::string goodbytes = fixture::BuildImage(good);

    s_packentry capital = corepack_entry("Big.txt", "x");
    s_packentry wronghash = corepack_entry("hash.txt", "x");
    // The name stays the same, so the stored hash no longer agrees with it.
    wronghash.hash += 1;
    // Only the last data byte goes; header and table stay whole and still describe the full size.
    std::string cut = goodbytes.substr(0, goodbytes.size() - 1);
    std::string numfiles = goodbytes;
    // Offset 4 holds the entry count, here raised to 2147483647, far more than the few bytes of
    // the file could hold.
    fixture::PutInt(&numfiles, 4, 0x7fffffff);

    struct Case {
        const char* what;
        std::string bytes;
        std::string fault;
    };
    const Case cases[] = {
        {"capitals", fixture::BuildImage({corepack_entry("a.txt", "a"), capital}), "entry 1 \"Big.txt\""},
        {"wrong hash", fixture::BuildImage({wronghash}), "stored hash"},
        {"same name twice", fixture::BuildImage({good[0], good[0]}), "same name as entry 0"},
        {"data cut short", cut, "romsize"},
        {"huge numfiles", numfiles, "numfiles"},
        {"not an image", "just some text\n", "not an image"},
        {"empty file", "", "cut short"},
    };
    std::string path = dir_.file("check.dat");
    for (const Case& c : cases) {
        testutil::WriteFile(path, c.bytes);
        Result r = Run("verify " + path);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(path), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.fault), std::string::npos) << c.what << ": " << r.err;
    }
    // The sound bytes under the same path must pass in silence, which shows that the refusals
    // above come from the damage.
    testutil::WriteFile(path, goodbytes);
    Result r = Run("verify " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(Corepack, AppendedImageMountsListsAndExtracts)
{
    std::string tree = MakeTree();
    std::string image = dir_.file("out.dat");
    ASSERT_EQ(Run("pack " + tree + " " + image).status, 0);
    std::string hostbytes = "#!host program\n" + std::string(1000, '\x7f');
    std::string host = dir_.file("host.bin");
    testutil::WriteFile(host, hostbytes);

    std::string joined = dir_.file("joined.bin");
    Result r = Run("append " + host + " " + image + " " + joined);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bytes = testutil::ReadFile(joined);
    std::string imagebytes = testutil::ReadFile(image);
    // The joined file is the host, the image and a 4-byte number: 1015 + 470 + 4 = 1489 bytes.
    ASSERT_EQ(bytes.size(), hostbytes.size() + imagebytes.size() + 4);
    EXPECT_EQ(bytes.substr(0, hostbytes.size()), hostbytes);
    // The closing number is the host's size, which is also where the image begins.
    EXPECT_EQ(fixture::GetInt(bytes, bytes.size() - 4), hostbytes.size());

    // Kind 1 reads every entry; as a plain image the host's bytes come first.
    ASSERT_EQ(corefile_mountimage(joined.c_str(), 1), 1) << corefile_mounterror();
    for (const auto& e : TreeEntries())
        EXPECT_EQ(fixture::ReadEntry(e.first.c_str()), e.second) << e.first;
    corefile_closeimage();
    // At the first byte there is now host text instead of an image header, so a plain mount must
    // fail.
    EXPECT_EQ(corefile_mountimage(joined.c_str(), 0), 0);

    // Listed data starts count from the host file's start.
    std::vector<Listed> plain = ParseList(Run("list " + image).out);
    std::vector<Listed> appended = ParseList(Run("list " + joined).out);
    ASSERT_EQ(appended.size(), plain.size());
    for (size_t i = 0; i < plain.size(); i++) {
        EXPECT_EQ(appended[i].name, plain[i].name);
        EXPECT_EQ(appended[i].size, plain[i].size);
        // The host has 1015 bytes, so empty.txt moves from 131 to 1146. List is given no hint
        // which kind of file it reads.
        EXPECT_EQ(appended[i].start, plain[i].start + (long)hostbytes.size());
    }
    EXPECT_EQ(Run("verify " + joined).status, 0);
    std::string out = dir_.file("extracted");
    ASSERT_EQ(Run("extract " + joined + " " + out).status, 0);
    EXPECT_EQ(ReadTree(out), TreeEntries());

    // An appended image appended again, behind another host, is rebased once more.
    std::string twice = dir_.file("twice.bin");
    // The new host is itself a plain image, so the result begins with a valid image header and
    // must still be read from its end under kind 1.
    ASSERT_EQ(Run("append " + image + " " + joined + " " + twice).status, 0);
    ASSERT_EQ(corefile_mountimage(twice.c_str(), 1), 1) << corefile_mounterror();
    for (const auto& e : TreeEntries())
        EXPECT_EQ(fixture::ReadEntry(e.first.c_str()), e.second) << e.first;
}

TEST_F(Corepack, AppendRefusesBadInputs)
{
    std::string image = WriteImage("good.dat", {corepack_entry("a.txt", "a")});
    std::string host = dir_.file("host.bin");
    testutil::WriteFile(host, "host");
    std::string broken = dir_.file("broken.dat");
    // 20 bytes keep the 12-byte header and the first 8 bytes of the entry, so the cut falls just
    // before the name.
    testutil::WriteFile(broken, testutil::ReadFile(image).substr(0, 20));

    struct Case {
        std::string arguments;
        std::string named;  // the file the error line names
    };
    const Case cases[] = {
        {dir_.file("nohost") + " " + image, dir_.file("nohost")},
        {host + " " + broken, broken},
        {host + " " + host, host},
    };
    std::string out = dir_.file("out.bin");
    for (const Case& c : cases) {
        Result r = Run("append " + c.arguments + " " + out);
        EXPECT_EQ(r.status, 1) << c.arguments;
        // With two input files on the command line, the message has to say which one is at fault.
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_FALSE(testutil::FileExists(out)) << c.arguments;
    }
}

TEST_F(Corepack, WrongUsageShowsTheUsage)
{
    // The file names here do not exist, so status 2 instead of 1 also shows that the arguments are
    // counted before a file is opened.
    const char* cases[] = {"",          "bogus",  "pack onlyone", "list a b",
                           "extract x", "verify", "append a b",   "append a b c d"};
    for (const char* arguments : cases) {
        Result r = Run(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_NE(r.err.find("usage: corepack"), std::string::npos) << arguments;
        for (const char* command : {"pack", "list", "extract", "verify", "append"}) {
            EXPECT_NE(r.err.find(std::string("corepack ") + command), std::string::npos) << command;
        }
    }
    Result help = Run("--help");
    EXPECT_EQ(help.status, 0);
    // Help that was asked for goes to standard output with status 0; after a mistake the same
    // usage goes to standard error.
    EXPECT_NE(help.out.find("usage: corepack"), std::string::npos);
}

// Every cut of a sound image and every damaged field is refused by the
// reading commands with one line, never a crash.
TEST_F(Corepack, DamagedImagesNeverCrashTheReadingCommands)
{
    const std::vector<s_packentry> entries = {corepack_entry("one.txt", "1111"),
                                              corepack_entry("dir/two.txt", "22")};
    const std::string good = fixture::BuildImage(entries);
    std::vector<std::string> damaged;
    // Starts with the empty file and stops one byte short of the whole image, which would be
    // accepted.
    for (size_t cut = 0; cut < good.size(); cut++)
        damaged.push_back(good.substr(0, cut));
    for (size_t field : {(size_t)4, (size_t)8, fixture::EntryPos(entries, 1), fixture::StartPos(entries, 0),
                         fixture::StartPos(entries, 1)}) {
        // The largest positive 32-bit number, then two values that turn negative when read as
        // signed; the last one also wraps when almost anything is added to it.
        for (uint32_t value : {0x7fffffffu, 0x80000000u, 0xffffffffu}) {
            std::string bytes = good;
            fixture::PutInt(&bytes, field, value);
            damaged.push_back(bytes);
        }
    }
    std::string path = dir_.file("damaged.dat");
    std::string out = dir_.file("out");
    for (size_t i = 0; i < damaged.size(); i++) {
        testutil::WriteFile(path, damaged[i]);
        // Cuts in the table are the many; list covers every one, the other
        // commands every third.
        std::vector<std::string> commands = {"list " + path};
        if (i % 3 == 0) {
            commands.push_back("verify " + path);
            commands.push_back("extract " + path + " " + out);
            // The damaged file serves as host and image alike. A host may hold any bytes, so the
            // refusal has to come from its use as an image.
            commands.push_back("append " + path + " " + path + " " + dir_.file("joined"));
        }
        for (const std::string& command : commands) {
            Result r = Run(command);
            EXPECT_EQ(r.status, 1) << command << " on damage " << i << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << command << ": " << r.err;
        }
    }
    // Checked once after the loop: nothing in it removes these paths, so output left by an earlier
    // run would still be found.
    EXPECT_FALSE(testutil::FileExists(out));
    EXPECT_FALSE(testutil::FileExists(dir_.file("joined")));
}

}  // namespace

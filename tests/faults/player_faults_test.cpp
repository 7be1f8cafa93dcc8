// The player run as a program on damaged shows: an image whose entries are
// cut short or lie about their sizes; missing, empty and corrupt pictures,
// shaders and music; a timing script full of bad lines; Escape while the
// show is still loading. The show must start, say what is wrong, keep
// running and exit cleanly; a sanitizer build turns any memory fault into a
// failed run.

#include <gtest/gtest.h>
#include <lodepng.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/show/testimage.h"
#include "tests/testutil.h"

using namespace showtest;

namespace {

// What the player echoes for the test show's end marker (event kScenes).
std::string EndMarkerLine()
{
    return "- event: " + std::to_string(kScenes) + " " + std::to_string(EventStartUnits(kScenes)) + " 0 0\n";
}

const char* const kTitle = "Morvelt - Oskavelde (2024)";

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

uint32_t Get32(const std::string& b, size_t at)
{
    return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

void Put32(std::string* b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        (*b)[at + i] = (char)(v >> (8 * i));
}

// Where each entry's data start is stored in an image's table, by name.
struct TableEntry {
    std::string name;
    size_t start_field;
};

std::vector<TableEntry> ReadTable(const std::string& image)
{
    std::vector<TableEntry> table;
    uint32_t n = Get32(image, 4);
    size_t at = 12;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t len = Get32(image, at);
        std::string name = image.substr(at + 8, len);
        table.push_back({name, at + 8 + len});
        at += 8 + len + 4;
    }
    return table;
}

uint32_t Crc32(const unsigned char* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// A small PNG whose header claims a far larger picture than its data hold,
// with a correct checksum, so that only the sizes lie.
std::string LyingPng(uint32_t width, uint32_t height)
{
    std::string png = SmallPng(10, 20, 30);
    // Signature (8), IHDR length (4), "IHDR" (4), width, height at 16 and 20.
    for (int i = 0; i < 4; i++) {
        png[16 + i] = (char)(width >> (24 - 8 * i));
        png[20 + i] = (char)(height >> (24 - 8 * i));
    }
    uint32_t crc = Crc32((const unsigned char*)png.data() + 12, 17);
    for (int i = 0; i < 4; i++)
        png[29 + i] = (char)(crc >> (24 - 8 * i));
    return png;
}

// A 1920x1080 picture that takes the loader a noticeable time to decode.
std::string LargePng()
{
    const unsigned w = 1920, h = 1080;
    std::vector<unsigned char> px((size_t)w * h * 4);
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++) {
            unsigned char* p = &px[((size_t)y * w + x) * 4];
            p[0] = (unsigned char)(x * 7 + y);
            p[1] = (unsigned char)(y * 3 ^ x);
            p[2] = (unsigned char)(x * y >> 4);
            p[3] = 255;
        }
    unsigned char* out = nullptr;
    size_t size = 0;
    lodepng_encode32(&out, &size, px.data(), w, h);
    std::string s((const char*)out, size);
    free(out);
    return s;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

class PlayerFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(WriteShowFiles(stage()));
        ASSERT_TRUE(testutil::WriteFile(tmp.file("run/.keep"), std::string()));
    }

    std::string stage() const { return tmp.file("stage"); }
    std::string image() const { return tmp.file("run/oskav.dat"); }

    bool Pack() { return PackImage(stage(), image()); }

    void Write(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(testutil::WriteFile(stage() + "/" + name, bytes));
    }
    void Remove(const std::string& name) { ASSERT_EQ(unlink((stage() + "/" + name).c_str()), 0) << name; }

    // Plays the show in a window with the silent device. With escape_ms of 0
    // or more, Escape is pressed that long after the window has appeared;
    // otherwise the show must end by itself. keys are pressed first (X key
    // names and "+MS" pauses). Returns the exit status (124 when it had to be
    // stopped).
    int Play(std::string* out, int escape_ms, int timeout_s = 30, const std::string& keys = "")
    {
        std::string press;
        if (escape_ms >= 0 || !keys.empty())
            press = Quote(OSKAV_XKEYS) + " --window " + Quote(kTitle) + " --wait " +
                    std::to_string(timeout_s) + " --pid $p " + keys +
                    (escape_ms >= 0 ? " +" + std::to_string(escape_ms) + " Escape" : "") +
                    " >/dev/null 2>&1; ";
        std::string cmd = "cd " + Quote(tmp.file("run")) + " && { timeout " + std::to_string(timeout_s) +
                          " " + Quote(OskavPath()) + " --windowed --audio silent >out.txt 2>&1 & p=$!; " +
                          press + "wait $p; }";
        int status = testutil::RunCommand(cmd, nullptr);
        *out = testutil::ReadFile(tmp.file("run/out.txt"));
        return status;
    }

    static void ExpectNoSanitizerReport(const std::string& out)
    {
        EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
        EXPECT_EQ(out.find("runtime error:"), std::string::npos) << out;
    }

    testutil::TempDir tmp;
};

TEST_F(PlayerFaults, MissingEmptyAndCorruptPicturesAndShadersStillPlayToTheEndMarker)
{
    std::string png = SmallPng(1, 2, 3);
    Remove("clock.png");                                                // missing
    Write("noise.png", "");                                             // empty
    Write("dot.png", std::string("\x89PNG\r\n\x1a\n\0\0garbage", 17));  // corrupt
    Write("mvt.png", png.substr(0, png.size() / 2));                    // cut short
    Write("mvt2.png", LyingPng(60000, 60000));                          // a header that lies about the size
    Write("mvtnormal.png", LyingPng(0, 0));
    Write("post.glsl", "");  // empty
    Write("blur.glsl", std::string("\x7f"
                                   "ELF\0\0\0\x01\xff\xfe void main(",
                                   20));                                              // not a shader
    Write("fx_clock.glsl", "#version 120\nvoid main() { gl_FragColor = vec4(1.0, ");  // cut short
    Remove("fx_logo.glsl");                                                           // missing
    ASSERT_TRUE(Pack());

    std::string out;
    EXPECT_EQ(Play(&out, -1), 0) << out;
    ExpectNoSanitizerReport(out);
    EXPECT_NE(out.find("- couldn't open file: clock.png\n"), std::string::npos) << out;
    // noise, dot, mvt, mvt2, mvtnormal.
    EXPECT_EQ(Count(out, "Error loading image: "), 5u) << out;
    // The test show has the catalogue's scene files, post, blur and two
    // transitions; the one taken away says nothing and gets no handle.
    EXPECT_EQ(Count(out, "Shader ID: "), (size_t)(kScenes + 4 - 1)) << out;
    EXPECT_NE(out.find("load shadefile post.glsl, size: 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("load shadefile fx_logo.glsl"), std::string::npos) << out;
    EXPECT_NE(out.find(EndMarkerLine()), std::string::npos) << out;
}

TEST_F(PlayerFaults, MissingEmptyOrCorruptMusicLeavesTheShowRunningUntilEscape)
{
    const std::string good = testutil::ReadFile(stage() + "/oskav.wav");
    ASSERT_GT(good.size(), 44u);
    auto patched = [&good](size_t at, uint32_t v, int bytes) {
        std::string w = good;
        for (int i = 0; i < bytes; i++)
            w[at + i] = (char)(v >> (8 * i));
        return w;
    };
    struct Case {
        const char* what;
        bool present;
        std::string bytes;
    } cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"not a WAV", true, std::string(4096, '\x5a')},
        {"cut inside its header", true, good.substr(0, 30)},
        {"data claimed far beyond the file", true, patched(40, 0x7ffffff0u, 4).substr(0, 44 + 4000)},
        {"zero rate and block size", true, patched(24, 0, 4).replace(32, 2, std::string(2, '\0'))},
        {"24-bit, seven channels", true, patched(34, 24, 2).replace(22, 1, std::string(1, '\x07'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.present)
            Write("oskav.wav", c.bytes);
        else if (testutil::FileExists(stage() + "/oskav.wav"))
            Remove("oskav.wav");
        ASSERT_TRUE(Pack());
        std::string out;
        EXPECT_EQ(Play(&out, 400), 0) << out;
        ExpectNoSanitizerReport(out);
        EXPECT_NE(out.find("Loading sound oskav.wav\n"), std::string::npos) << out;
        // The rest of start-up still ran.
        EXPECT_NE(out.find(EndMarkerLine()), std::string::npos) << out;
    }
}

TEST_F(PlayerFaults, AnImageCutShortOrLyingAboutItsEntriesIsRefusedOrPlaysWhatItCan)
{
    ASSERT_TRUE(Pack());
    const std::string good = testutil::ReadFile(image());
    const std::vector<TableEntry> table = ReadTable(good);
    ASSERT_GT(table.size(), 10u);
    auto start_of = [&](const std::string& name) -> size_t {
        for (const TableEntry& e : table)
            if (e.name == name)
                return e.start_field;
        ADD_FAILURE() << "no entry " << name;
        return 0;
    };
    auto moved = [&](const std::string& name, long delta) {
        std::string b = good;
        size_t field = start_of(name);
        Put32(&b, field, (uint32_t)((long)Get32(b, field) + delta));
        return b;
    };
    std::string romsize_lies = good;
    Put32(&romsize_lies, 8, (uint32_t)good.size() + 4096);
    std::string count_lies = good;
    Put32(&count_lies, 4, 0x10000000u);

    struct Case {
        const char* what;
        std::string bytes;
        bool mounts;
    } cases[] = {
        // Refused at the mount, with one line.
        {"cut inside the table", good.substr(0, 40), false},
        {"cut in the middle of the data", good.substr(0, good.size() / 2), false},
        {"last byte missing", good.substr(0, good.size() - 1), false},
        {"size of the data beyond the file", romsize_lies, false},
        {"far more entries than the table holds", count_lies, false},
        {"an entry starting past the end", moved("clock.png", 1 << 24), false},
        // The table holds together, but entries are cut short or run into
        // their neighbours: the files themselves come out damaged.
        {"music starting inside its own header", moved("oskav.wav", 20), true},
        {"music cut short by the entry after it", moved("post.glsl", -100000), true},
        {"timing script starting mid-line", moved("timing.dat", 9), true},
        {"shader starting inside the one before", moved("post.glsl", -30), true},
        {"picture cut short", moved("dot.png", 25), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testutil::WriteFile(image(), c.bytes));
        std::string out;
        int status = Play(&out, c.mounts ? 400 : -1);
        ExpectNoSanitizerReport(out);
        if (c.mounts) {
            EXPECT_EQ(status, 0) << out;
            EXPECT_NE(out.find("Loading sound oskav.wav\n"), std::string::npos) << out;
            EXPECT_NE(out.find("load timing timing.dat"), std::string::npos) << out;
        } else {
            EXPECT_EQ(status, 1) << out;
            EXPECT_EQ(Count(out, "\n"), 1u) << out;
            EXPECT_EQ(out.find("cannot mount oskav.dat: "), 0u) << out;
        }
    }
}

TEST_F(PlayerFaults, ATimingScriptWithEveryKindOfBadLinePlaysItsGoodEventsToTheEnd)
{
    std::string script =
        "# every kind of bad line among the good ones\r\n"
        "\n"
        "   \t  \n"
        "state 0 0\n"                 // 4: before any event
        "event 0 0\n"                 // 5: too few numbers, none earlier
        "event zero one two three\n"  // 6: no numbers, none earlier
        "bogus 1 2 3 4\n"             // 7: unknown word (ignored)
        "event 0 0 0 0\r\n"           // 8: good, with a carriage return
        "state 0 0\n"
        "state\n"                                                   // no numbers: repeats the state above
        "event -1 5 0 0\n"                                          // 11: index below 0
        "event 256 5 0 0\n"                                         // 12: index past the table
        "event 3 2147483000 0 0\n"                                  // 13: start does not fit once doubled
        "event 1 8 0 3\n"                                           // good: the wipe
        "state 99999999999999999999 -99999999999999999\n"           // numbers that overflow
        "event 2 10 0 999\n"                                        // unregistered transition: a hard cut
        "event 3 11 0 -7\n"                                         // negative transition: a hard cut
        + std::string("state 0 0 ") + std::string(600, 'x') + "\n"  // a line longer than the reader's buffer
        + std::string("event 4 12 0 0\0 event 1 1 1 1\n", 31)       // a NUL inside a line
        + "state 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\n"
          "state 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\n"
          "state 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\n"
          "state 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\nstate 1 1\n"
          "state 1 1\nstate 1 1\n";  // more states than an event holds
    // The other scenes as the test show has them, and the end marker,
    // without a line break.
    for (int k = 5; k <= kScenes; k++)
        script += "event " + std::to_string(k) + " " + std::to_string(EventStartUnits(k)) + " 0 0" +
                  (k < kScenes ? "\n" : "");
    Write("timing.dat", script);
    ASSERT_TRUE(Pack());

    std::string out;
    EXPECT_EQ(Play(&out, -1), 0) << out;
    ExpectNoSanitizerReport(out);
    const std::string said[] = {
        "timing.dat:4: state line skipped: no stored event line above it\n",
        "timing.dat:5: event line skipped: it lacks numbers that no earlier event line gave\n",
        "timing.dat:6: event line skipped: it lacks numbers that no earlier event line gave\n",
        "timing.dat:15: state line skipped: its offset does not fit the table\n",
        "timing.dat:11: event line skipped: its event index -1 is outside 0 to 255\n",
        "timing.dat:12: event line skipped: its event index 256 is outside 0 to 255\n",
        "timing.dat:13: event line skipped: its start does not fit the table once doubled\n",
        "event 2: transition 999 is not registered, using 0 (a hard cut)\n",
        "event 3: transition -7 is not registered, using 0 (a hard cut)\n",
        "state line skipped: its event holds 32 states already\n",
        EndMarkerLine(),
    };
    for (const std::string& line : said)
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\n" << out;
}

TEST_F(PlayerFaults, EscapeWhileTheShowIsStillLoadingEndsItCleanly)
{
    // Loading takes a while (ten large pictures), and the script has no end
    // marker, so only Escape can end the show.
    const std::string large = LargePng();
    const char* const pictures[] = {"credits.png",    "tech2.png",   "studio.png",    "cdlabel.png",
                                    "cdoverlay.png",  "numbers.png", "spacebg2b.png", "space1.png",
                                    "signature2.png", "morvelt1.png"};
    for (const char* p : pictures)
        Write(p, large);
    std::string script;
    for (int k = 0; k < kScenes; k++)
        script += "event " + std::to_string(k) + " " + std::to_string(8 * k) + " 0 0\n";
    Write("timing.dat", script);
    ASSERT_TRUE(Pack());

    std::string out;
    // Escape as soon as the window shows, while the pictures are decoded.
    EXPECT_EQ(Play(&out, -1, 30, "Escape +50 Escape +50 Escape"), 0) << out;
    ExpectNoSanitizerReport(out);
    // Start-up ran to its end before the loop saw the key.
    for (const char* p : pictures)
        EXPECT_EQ(Count(out, std::string("pngbuffer loaded: ") + p + ","), 1u) << p << "\n" << out;
    const std::string last =
        "- event: " + std::to_string(kScenes - 1) + " " + std::to_string(8 * (kScenes - 1)) + " 0 0\n";
    EXPECT_NE(out.find(last), std::string::npos) << out;
}

}  // namespace

namespace {

class OfflineFaults : public PlayerFaults {};

TEST_F(OfflineFaults, RenderingFromAnEventThatStartsBeforeTheMusicStartsAtItsBeginning)
{
    // Event 0 starts before the music: its range begins at the music's first
    // frame, as seeking to it does, not at a position wrapped past the end.
    std::string script = "event 0 -40 0 0\n";
    for (int k = 1; k <= kScenes; k++)  // the end marker last
        script += "event " + std::to_string(k) + " " + std::to_string(8 + k) + " 0 0\n";
    Write("timing.dat", script);
    ASSERT_TRUE(Pack());

    const std::string frames = tmp.file("run/frames");
    std::string out;
    int status =
        testutil::RunCommand("cd " + Quote(tmp.file("run")) + " && timeout 60 " + Quote(OskavPath()) +
                                 " --render " + Quote(frames) + " --fps 10 --event 0 --to 0.25",
                             &out);
    EXPECT_EQ(status, 0) << out;
    ExpectNoSanitizerReport(out);
    EXPECT_TRUE(testutil::FileExists(frames + "/frame_000000.png")) << out;
    EXPECT_TRUE(testutil::FileExists(frames + "/frame_000002.png")) << out;
    EXPECT_FALSE(testutil::FileExists(frames + "/frame_000003.png")) << out;
}

}  // namespace

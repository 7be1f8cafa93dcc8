// The timing script reader and the per-frame timing evaluation. Scripts are
// read the way the show reads them: through the core file system, from a
// mounted temporary directory or from a small resource image.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/corefile/corefile.h"
#include "demo/demotiming.h"
#include "tests/testutil.h"

namespace {

// The show's transition table: index, duration in script units; the flash
// (2) is an impact, centred on its event's start.
const int kShowDurations[10] = {0, 32, 8, 4, 8, 8, 16, 16, 16, 14};
const int kShowImpact = 2;

void ResetTiming()
{
    memset(&demo, 0, sizeof demo);
    for (int i = 0; i < 10; i++)
        AddTransition(100 + i, kShowDurations[i], 0, 0.9f, 0.0f,
                      i == kShowImpact ? TIMING_IMPACT : TIMING_LEADIN);
}

struct Slot {
    int slot;
    int start;  // stored units
    int transition;
    std::vector<int> states;  // stored units
};

void ExpectSlots(const std::vector<Slot>& slots)
{
    for (const Slot& s : slots) {
        SCOPED_TRACE("slot " + std::to_string(s.slot));
        const s_event& e = demo.events[s.slot];
        EXPECT_EQ(s.start, e.start);
        EXPECT_EQ(s.transition, e.transition);
        ASSERT_EQ((int)s.states.size(), e.numstates);
        for (size_t i = 0; i < s.states.size(); i++)
            EXPECT_EQ(s.states[i], e.states[i]) << "state " << i;
    }
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Scripts in a temporary directory mounted as the file system's root.
class TimingScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTiming();
        // The directory scan moves the working directory while it runs.
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        ASSERT_EQ(1, corefile_mountimage(dir_.path().c_str(), COREFILE_MOUNT_DIRECTORY));
        ASSERT_EQ(0, chdir(cwd));
    }
    void TearDown() override { corefile_closeimage(); }

    void Write(const std::string& script, const char* name = "timing.dat")
    {
        ASSERT_TRUE(testutil::WriteFile(dir_.file(name), script));
    }
    // Loads the script and returns what the load printed.
    std::string Load(const std::string& script)
    {
        Write(script);
        testing::internal::CaptureStdout();
        LoadTiming("timing.dat");
        return testing::internal::GetCapturedStdout();
    }

    testutil::TempDir dir_;
};

struct StorageCase {
    const char* name;
    std::string script;
    int numevents;
    std::vector<Slot> slots;
};

// A case is shown by its name in listings and failures, not as raw bytes.
void PrintTo(const StorageCase& c, std::ostream* out)
{
    *out << c.name;
}

class TimingStorage : public TimingScript, public ::testing::WithParamInterface<StorageCase> {};

TEST_P(TimingStorage, StoresEventsAndStatesDoubled)
{
    const StorageCase& c = GetParam();
    Load(c.script);
    EXPECT_EQ(c.numevents, demo.numevents);
    ExpectSlots(c.slots);
}

const std::string kLongComment = "#" + std::string(254, 'x');

INSTANTIATE_TEST_SUITE_P(
    Scripts, TimingStorage,
    ::testing::Values(
        StorageCase{"OneZeroEvent", "event 0 0 0 0\n", 1, {{0, 0, 0, {}}}},
        StorageCase{"ThirdSlotWithStates",
                    "event 0 0 0 0\nevent 1 60 0 1\nevent 2 120 0 3\nstate 0 0\nstate 1 8\n",
                    3,
                    {{0, 0, 0, {}}, {1, 120, 1, {}}, {2, 240, 3, {0, 16}}}},
        StorageCase{"StateOffsetUnderLaterStart", "event 0 100 0 0\nstate 0 5\n", 1, {{0, 200, 0, {10}}}},
        StorageCase{"KeywordsDifferInCaseOrLength",
                    "Event 0 10 0 0\nevents 0 11 0 0\nEVENT 0 12 0 0\neven 0 13 0 0\n"
                    "event 0 30 0 2\nState 0 1\nstates 0 2\nstat 0 3\nstate 0 4\n",
                    1,
                    {{0, 60, 2, {8}}}},
        StorageCase{"LeadingBlanksAndTabs", "   event 0 5 0 1\n\t \tstate 0 2\n", 1, {{0, 10, 1, {4}}}},
        StorageCase{"ThirdAndStateNumberOnlyLogged",
                    "event 0 7 -99 2\nstate 12345 1\nstate -4 3\n",
                    1,
                    {{0, 14, 2, {2, 6}}}},
        StorageCase{"OtherLinesSkipped",
                    "# comment\n\n   \nevent 0 1 0 0\n// state 0 1\nscene 1 2\n",
                    1,
                    {{0, 2, 0, {}}}},
        StorageCase{"MissingNumbersCarryOver",
                    "event 0 10 0 1\nstate 0 3\nstate 1\nevent 1 20\nstate 2 4\n",
                    2,
                    // "state 1" keeps offset 3; "event 1 20" keeps transition 1.
                    {{0, 20, 1, {6, 6}}, {1, 40, 1, {8}}}},
        StorageCase{"CarriageReturns", "event 0 3 0 1\r\nstate 0 1\r\n", 1, {{0, 6, 1, {2}}}},
        StorageCase{
            "LastLineWithoutBreak", "event 0 3 0 0\nevent 1 9 0 4", 2, {{0, 6, 0, {}}, {1, 18, 4, {}}}},
        StorageCase{"LongLineSplit", kLongComment + "event 0 9 0 0\n", 1, {{0, 18, 0, {}}}},
        StorageCase{"EmptyScript", "", 0, {}}),
    [](const ::testing::TestParamInfo<StorageCase>& info) { return std::string(info.param.name); });

TEST_F(TimingScript, EchoesEveryLineExactly)
{
    const std::string script = "event 0 10 7 1\n# note\nstate 3 0\nstate 4 4\n";
    std::string log = Load(script);
    EXPECT_EQ("load timing timing.dat, size: " + std::to_string(script.size()) +
                  "\n- event: 0 10 7 1\n- state: 3 0\n- state: 4 4\n",
              log);
}

// Every kind of line that cannot be stored: the rest loads, each skipped
// line is named once, and nothing lands outside the tables.
TEST_F(TimingScript, BadLinesAreSkippedWithOneLineEach)
{
    std::string script = "state 0 1\n"               // 1: before any event line
                         "event 0 5\n"               // 2: first event line lacks numbers
                         "state 0 1\n"               // 3: its event line was skipped
                         "event 0 10 0 1\n"          // 4: stored
                         "state 9\n"                 // 5: first state line lacks its offset
                         "event 256 20 0 0\n"        // 6: index beyond the table
                         "state 0 1\n"               // 7: under a skipped event line
                         "event -1 20 0 0\n"         // 8: negative index
                         "event 1 30 0 10\n"         // 9: transition 10 is not registered: loaded with 0
                         "event 2 40 0 -1\n"         // 10: negative transition: loaded with 0
                         "event 3 1500000000 0 0\n"  // 11: start does not fit once doubled
                         "event 3 50 0 2\n";         // 12: stored
    for (int i = 0; i < 33; i++)
        script += "state " + std::to_string(i) + " " + std::to_string(i) + "\n";

    std::string log = Load(script);

    EXPECT_EQ(4, demo.numevents);
    std::vector<int> states;
    for (int i = 0; i < 32; i++)
        states.push_back(2 * i);
    ExpectSlots({{0, 20, 1, {}}, {1, 60, 0, {}}, {2, 80, 0, {}}, {3, 100, 2, states}});
    static const s_event kEmpty = {};
    for (int i = 4; i < TIMING_MAXEVENTS; i++)
        EXPECT_EQ(0, memcmp(&kEmpty, &demo.events[i], sizeof kEmpty)) << i;

    EXPECT_EQ(1, CountOf(log, "timing.dat:1: state line skipped"));
    EXPECT_EQ(1, CountOf(log, "timing.dat:2: event line skipped"));
    EXPECT_EQ(1, CountOf(log, "timing.dat:3: state line skipped"));
    EXPECT_EQ(1, CountOf(log, "timing.dat:5: state line skipped"));
    EXPECT_EQ(1, CountOf(log, "timing.dat:6: event line skipped"));
    EXPECT_EQ(1, CountOf(log, "timing.dat:7: state line skipped"));
    EXPECT_EQ(1, CountOf(log, "timing.dat:8: event line skipped"));
    EXPECT_EQ(1, CountOf(log, "timing.dat:9: event 1: transition 10 is not registered"));
    EXPECT_EQ(1, CountOf(log, "timing.dat:10: event 2: transition -1 is not registered"));
    EXPECT_EQ(1, CountOf(log, "timing.dat:11: event line skipped"));
    EXPECT_EQ(1, CountOf(log, "timing.dat:45: state line skipped"));  // the 33rd state
    EXPECT_EQ(9, CountOf(log, "skipped"));
    EXPECT_EQ(4, CountOf(log, "- event:"));
    EXPECT_EQ(32, CountOf(log, "- state:"));
}

TEST_F(TimingScript, AtMost255EventsAreStored)
{
    demo.events[255].start = 777;
    std::string script;
    for (int i = 0; i < 300; i++)
        script += "event " + std::to_string(i % 256) + " " + std::to_string(i) + " 0 0\n";
    script += "state 0 1\n";  // belongs to the last, skipped event line
    std::string log = Load(script);
    EXPECT_EQ(255, demo.numevents);
    EXPECT_EQ(2 * 254, demo.events[254].start);
    EXPECT_EQ(777, demo.events[255].start);
    EXPECT_EQ(0, demo.events[255].numstates);
    EXPECT_EQ(46, CountOf(log, "skipped"));
}

TEST_F(TimingScript, ReloadKeepsSlotsBeyondAndFailedReloadKeepsAll)
{
    Load("event 0 0 0 0\nstate 0 3\nevent 1 10 0 1\nevent 2 20 0 2\nstate 0 4\n");
    ASSERT_EQ(3, demo.numevents);
    demo.events[0].state = 5;
    demo.events[0].statetime = 1.5f;
    demo.currentevent = 2;

    Load("event 0 2 0 3\n");
    EXPECT_EQ(1, demo.numevents);
    // The slot is refilled, but what the evaluation wrote into it stays.
    ExpectSlots({{0, 4, 3, {}}, {1, 20, 1, {}}, {2, 40, 2, {8}}});
    EXPECT_EQ(6, demo.events[0].states[0]);
    EXPECT_EQ(5, demo.events[0].state);
    EXPECT_EQ(1.5f, demo.events[0].statetime);
    EXPECT_EQ(2, demo.currentevent);
    EXPECT_EQ(10, demo.numtransitions);

    testing::internal::CaptureStdout();
    LoadTiming("missing.dat");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, demo.numevents);
    ExpectSlots({{0, 4, 3, {}}, {1, 20, 1, {}}, {2, 40, 2, {8}}});
}

TEST_F(TimingScript, InitTimingKeepsTransitions)
{
    Load("event 0 0 0 0\nevent 1 10 0 1\n");
    demo.currentevent = 1;
    InitTiming();
    EXPECT_EQ(0, demo.numevents);
    EXPECT_EQ(0, demo.currentevent);
    EXPECT_EQ(10, demo.numtransitions);
    EXPECT_EQ(64, demo.transitions[1].duration);
}

// ---------------------------------------------------------------- image mode

// A resource image in the packed format with the files back to back.
std::string MakeImage(const std::vector<std::pair<std::string, std::string>>& files)
{
    auto put = [](std::string* out, int32_t v) {
        for (int i = 0; i < 4; i++)
            out->push_back((char)(((uint32_t)v >> (8 * i)) & 0xff));
    };
    size_t table = 12;
    for (const auto& f : files)
        table += 12 + f.first.size();
    std::string image = "CORE";
    put(&image, (int32_t)files.size());
    size_t end = table;
    for (const auto& f : files)
        end += f.second.size();
    put(&image, (int32_t)end);
    size_t at = table;
    for (const auto& f : files) {
        put(&image, (int32_t)f.first.size());
        put(&image, corefile_gethash(f.first.c_str()));
        image += f.first;
        put(&image, (int32_t)at);
        at += f.second.size();
    }
    for (const auto& f : files)
        image += f.second;
    return image;
}

// Inside an image the next file's bytes follow the script directly; none of
// them may be read as part of the script.
TEST(TimingImage, ReadsStopAtTheScriptsEnd)
{
    struct Case {
        const char* name;
        std::string script;
        std::string after;  // the file that follows the script in the image
        int numevents;
        std::vector<Slot> slots;
    } cases[] = {
        {"empty script", "", "event 5 99 0 0\n", 0, {}},
        // Read on, the last line would be "event 1 20 0"; cut at the
        // script's end it lacks numbers and keeps transition 1.
        {"last line without break",
         "event 0 10 0 1\nevent 1 2",
         "0 0\nevent 5 99 0 0\n",
         2,
         {{0, 20, 1, {}}, {1, 4, 1, {}}}},
        {"whole lines", "event 0 10 0 1\nstate 0 1\n", "event 5 99 0 0\n", 1, {{0, 20, 1, {2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTiming();
        testutil::TempDir dir;
        std::string path = dir.file("test.dat");
        ASSERT_TRUE(testutil::WriteFile(path, MakeImage({{"timing.dat", c.script}, {"zz.txt", c.after}})));
        ASSERT_EQ(1, corefile_mountimage(path.c_str(), COREFILE_MOUNT_IMAGE));
        testing::internal::CaptureStdout();
        LoadTiming("Timing.DAT");
        std::string log = testing::internal::GetCapturedStdout();
        corefile_closeimage();
        EXPECT_EQ(0u, log.find("load timing Timing.DAT, size: " + std::to_string(c.script.size()) + "\n"))
            << log;
        EXPECT_EQ(c.numevents, demo.numevents);
        ExpectSlots(c.slots);
    }
}

// ---------------------------------------------------------------- evaluation

// Events built in stored units through the adding routines; divider 1 makes
// the play position the clock.
class TimingEval : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTiming();
        AddEventTime(0, 0);  // slot 0 at 0: states at 0 and 16
        AddEventState(0, 0, 0);
        AddEventState(8, 0, 1);
        AddEventTime(200, 1);  // slot 1 at 400, dissolve of 64 into it: states at 0 and 32
        AddEventState(200, 1, 0);
        AddEventState(216, 1, 1);
        AddEventTime(300, 0);  // slot 2 at 600, hard cut into it; no states
    }
};

TEST_F(TimingEval, ClockSelectsEventsStatesAndBlend)
{
    struct Case {
        int time;
        int current;
        int state;
        int transition;
        float blend;
    } cases[] = {
        {0, 0, 0, 1, 0.0f},         {15, 0, 0, 1, 0.0f},       {16, 0, 1, 1, 0.0f},
        {336, 0, 1, 1, 0.0f},       {337, 0, 1, 1, 1.0f / 64}, {338, 0, 1, 1, 2.0f / 64},
        {399, 0, 1, 1, 63.0f / 64}, {400, 1, 0, 0, 0.0f},  // current at its start; a hard cut ahead stays 0
        {431, 1, 0, 0, 0.0f},       {432, 1, 1, 0, 0.0f},      {599, 1, 1, 0, 0.0f},
        {600, 2, -1, 0, 1.0f},  // the slot after the last event never held one
        {100000, 2, -1, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("clock " + std::to_string(c.time));
        UpdateDemoTiming(c.time, 1);
        EXPECT_EQ(c.time, demo.time);
        EXPECT_EQ(c.time, demo.position);
        EXPECT_EQ(1, demo.divider);
        EXPECT_EQ(c.current, demo.currentevent);
        EXPECT_EQ(c.current + 1, demo.nextevent);
        EXPECT_EQ(c.state, demo.events[c.current].state);
        EXPECT_EQ(0, demo.events[c.current + 1].state);
        EXPECT_EQ(c.transition, demo.currenttransition);
        EXPECT_EQ(c.blend, demo.blend);
    }
}

TEST_F(TimingEval, StateTimes)
{
    struct Case {
        int position;
        int divider;
        float current;  // state time of the current event
        float next;     // state time of the next event
    } cases[] = {
        {1601, 4, 0.25f, -199.75f},  // 400.25: fractional, from the clock's quotient
        {392, 1, 376.0f, -8.0f},     // four script units before the next event's first state
        {440, 1, 8.0f, -160.0f},     // second state of slot 1 began at 432
        {620, 1, 20.0f, 620.0f},     // slot 2 has no state, slot 3 no event: both from their starts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        UpdateDemoTiming(c.position, c.divider);
        EXPECT_EQ(c.current, demo.events[demo.currentevent].statetime);
        EXPECT_EQ(c.next, demo.events[demo.nextevent].statetime);
    }
}

TEST_F(TimingEval, BlendFollowsTheIntegerClock)
{
    UpdateDemoTiming(4 * 337 + 3, 4);  // quotient 337.75
    EXPECT_EQ(337, demo.time);
    EXPECT_EQ(1.0f / 64, demo.blend);
    EXPECT_EQ(321.75f, demo.events[0].statetime);  // from the state at 16
}

// An impact (the flash, 8 script units) into slot 1 at 400: its middle on
// the start, a beat (8 stored units) before and after; then a long dissolve
// into slot 2 at 600 as a lead-in.
class TimingImpact : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTiming();
        AddEventTime(0, 0);
        AddEventTime(200, kShowImpact);  // stored 400
        AddEventTime(300, 1);            // stored 600, dissolve of 64 from 536
    }
};

TEST_F(TimingImpact, PeaksOnTheStartAndRunsOnOverTheFirstBeat)
{
    struct Case {
        long position;
        int divider;
        int current;
        int transition;
        int afterstart;
        float blend;
    } cases[] = {
        {391, 1, 0, kShowImpact, 0, 0.0f},  // before it
        {392, 1, 0, kShowImpact, 0, 0.0f},  // it begins a beat before the start
        {396, 1, 0, kShowImpact, 0, 0.25f},
        {799, 2, 0, kShowImpact, 0, 7.5f / 16},  // 399.5: the fraction counts, not only the tick
        {400, 1, 1, kShowImpact, 1, 0.5f},       // the peak: the event's start
        {801, 2, 1, kShowImpact, 1, 8.5f / 16},  // 400.5
        {404, 1, 1, kShowImpact, 1, 0.75f},
        {815, 2, 1, kShowImpact, 1, 15.5f / 16},  // 407.5
        {408, 1, 1, 1, 0, 0.0f},                  // over: the dissolve ahead has not begun
        {540, 1, 1, 1, 0, 4.0f / 64},             // the lead-in keeps its own clock
        {600, 1, 2, 0, 0, 1.0f},                  // the slot after the last event: a cut long begun
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " / " << c.divider);
        UpdateDemoTiming(c.position, c.divider);
        EXPECT_EQ(c.current, demo.currentevent);
        EXPECT_EQ(c.current + 1, demo.nextevent);
        EXPECT_EQ(c.transition, demo.currenttransition);
        EXPECT_EQ(c.afterstart, demo.afterstart);
        EXPECT_EQ(c.blend, demo.blend);
    }
}

TEST_F(TimingImpact, RunsOnOverATransitionOutThatHasBegun)
{
    // Slot 2 moved to 420: its dissolve of 64 begins at 356, inside the
    // impact. The impact has the screen until it is over.
    demo.events[2].start = 420;
    struct Case {
        long position;
        int transition;
        int afterstart;
        float blend;
    } cases[] = {
        {396, kShowImpact, 0, 0.25f},  // the next event's impact comes first
        {404, kShowImpact, 1, 0.75f},
        {410, 1, 0, 54.0f / 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        UpdateDemoTiming(c.position, 1);
        EXPECT_EQ(c.transition, demo.currenttransition);
        EXPECT_EQ(c.afterstart, demo.afterstart);
        EXPECT_EQ(c.blend, demo.blend);
    }
}

TEST_F(TimingImpact, LengthsBeforeAndAfterTheStart)
{
    UpdateTempo();
    // A script unit is 6016 frames at the start tempo.
    EXPECT_EQ(TransitionFrames(kShowImpact), 8 * 6016.0);
    EXPECT_EQ(TransitionFramesBefore(kShowImpact), 4 * 6016.0);
    EXPECT_EQ(TransitionFramesAfter(kShowImpact), 4 * 6016.0);
    EXPECT_EQ(TransitionFramesBefore(1), 32 * 6016.0);
    EXPECT_EQ(TransitionFramesAfter(1), 0.0);
    EXPECT_EQ(TransitionFramesBefore(0), 0.0);
    EXPECT_EQ(TransitionFramesAfter(0), 0.0);
    // A placement other than the two is a lead-in.
    AddTransition(200, 8, 0, 0.9f, 0.0f, 7);
    EXPECT_EQ(demo.transitions[demo.numtransitions - 1].placement, TIMING_LEADIN);
    EXPECT_EQ(TransitionFramesAfter(demo.numtransitions - 1), 0.0);
}

TEST_F(TimingEval, ClockPrecisionAndRange)
{
    struct Case {
        long position;
        int divider;
        int time;
    } cases[] = {
        {1504 * 100 + 1503, 1504, 100},
        {-3, 4, 0},  // truncated toward zero
        {-4, 4, -1},
        {33554431, 2, 16777216},  // 16777215.5 rounds up in single precision
        {INT_MAX, 1, INT_MAX},    // 2^31 as a float saturates
        {5, 0, INT_MAX},          // a divider of 0 saturates instead of being undefined
        {-5, 0, INT_MIN},
        {0, 0, 0},  // 0/0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " / " + std::to_string(c.divider));
        UpdateDemoTiming(c.position, c.divider);
        EXPECT_EQ(c.time, demo.time);
        EXPECT_GE(demo.blend, 0.0f);
        EXPECT_LE(demo.blend, 1.0f);
    }
    UpdateDemoTiming(-1, 1);
    EXPECT_EQ(0, demo.currentevent);
    EXPECT_EQ(-1, demo.events[0].state);
}

TEST(TimingEvalEmpty, EmptyTableAndEventsBeforeTheFirstStart)
{
    ResetTiming();
    UpdateDemoTiming(50, 1);
    EXPECT_EQ(0, demo.currentevent);
    EXPECT_EQ(1, demo.nextevent);
    EXPECT_EQ(-1, demo.events[0].state);
    EXPECT_EQ(1.0f, demo.blend);  // slot 1: start 0, hard cut, long begun

    AddEventTime(100, 0);  // stored 200
    AddEventState(100, 0, 0);
    AddEventTime(150, 6);  // stored 300, radial wipe of 32 into it
    UpdateDemoTiming(50, 1);
    EXPECT_EQ(0, demo.currentevent);
    EXPECT_EQ(-1, demo.events[0].state);
    EXPECT_EQ(-150.0f, demo.events[0].statetime);
    EXPECT_EQ(0.0f, demo.blend);
    UpdateDemoTiming(199, 1);
    EXPECT_EQ(-1, demo.events[0].state);
    UpdateDemoTiming(200, 1);
    EXPECT_EQ(0, demo.events[0].state);
    UpdateDemoTiming(284, 1);
    EXPECT_EQ(16.0f / 32, demo.blend);

    // A single event at 0: at clock 0 the empty slot after it starts a hard
    // cut at 0 itself, 0/0, which the clamps turn into 1.
    ResetTiming();
    AddEventTime(0, 0);
    UpdateDemoTiming(0, 1);
    EXPECT_EQ(1.0f, demo.blend);
}

TEST(TimingLookup, LastMatchInTableOrder)
{
    ResetTiming();
    AddEventTime(0, 0);
    AddEventTime(50, 0);      // 100
    AddEventTime(25, 0);      // 50: out of order
    AddEventState(25, 1, 0);  // offset -50 from slot 1's start
    AddEventState(60, 1, 1);  // offset 20
    struct Case {
        int time;
        int event;
        int state1;
    } cases[] = {{-1, 0, -1}, {49, 0, -1}, {50, 2, 0}, {99, 2, 0}, {119, 2, 0}, {120, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(c.event, GetTimingEvent(c.time));
        EXPECT_EQ(c.state1, GetTimingState(c.time, 1));
        EXPECT_EQ(-1, GetTimingState(c.time, -1));
        EXPECT_EQ(-1, GetTimingState(c.time, 3));
    }
}

TEST(TimingRamps, StepAndSmoothstep)
{
    const float inf = INFINITY;
    struct Case {
        float a, b, x;
        float stepped;  // NAN: not a number
        float smoothed;
    } cases[] = {
        {0.0f, 4.0f, 1.0f, 0.25f, 0.15625f},
        {0.0f, 4.0f, 8.0f, 2.0f, 1.0f},
        {0.0f, 4.0f, -4.0f, -1.0f, 0.0f},
        {0.05f, 0.95f, 0.0f, (0.0f - 0.05f) / 0.9f, 0.0f},
        {0.05f, 0.95f, 0.05f, 0.0f, 0.0f},
        {0.05f, 0.95f, 0.95f, 1.0f, 1.0f},
        {0.05f, 0.95f, 1.5f, (1.5f - 0.05f) / 0.9f, 1.0f},
        {2.0f, 2.0f, 1.0f, -inf, 0.0f},
        {2.0f, 2.0f, 2.0f, NAN, 0.0f},
        {2.0f, 2.0f, 3.0f, inf, 1.0f},
        {0.0f, 1.0f, NAN, NAN, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.x));
        float s = step(c.a, c.b, c.x);
        if (std::isnan(c.stepped))
            EXPECT_TRUE(std::isnan(s));
        else
            EXPECT_FLOAT_EQ(c.stepped, s);
        EXPECT_EQ(c.smoothed, smoothstep(c.a, c.b, c.x));
    }
    EXPECT_NEAR(0.5f, smoothstep(0.05f, 0.95f, 0.5f), 1e-6f);
    EXPECT_NEAR(0.028f, smoothstep(0.05f, 0.95f, 0.14f), 1e-5f);  // t = 0.1
}

TEST(TimingTables, AddingStaysInsideTheTables)
{
    ResetTiming();
    EXPECT_EQ(10, demo.numtransitions);
    EXPECT_EQ(107, demo.transitions[7].shader);
    EXPECT_EQ(32, demo.transitions[7].duration);
    EXPECT_EQ(0.9f, demo.transitions[7].smoothwidth);

    testing::internal::CaptureStdout();
    for (int i = 10; i < 70; i++)
        AddTransition(i, 1, 2, 1.0f, -85.0f, TIMING_LEADIN);
    AddEventTime(5, 64);  // registered only up to 63
    for (int i = 1; i < 300; i++)
        AddEventTime(5 + i, 1);
    AddEventState(5, 0, 0);
    for (int i = 0; i < 40; i++)
        AddEventState(6, 1, i);
    AddEventState(1, 255, 0);
    AddEventState(1, 256, 0);
    AddEventState(1, -1, 0);
    std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(64, demo.numtransitions);
    EXPECT_EQ(-85.0f, demo.transitions[63].custom);
    EXPECT_EQ(2, demo.transitions[63].mode);
    EXPECT_EQ(0, demo.events[0].transition);
    EXPECT_EQ(255, demo.numevents);
    EXPECT_EQ(32, demo.events[1].numstates);
    EXPECT_EQ(1, demo.events[255].numstates);  // the slot after the last event is still a slot
    EXPECT_EQ(6, CountOf(log, "transition not added"));
    EXPECT_EQ(1, CountOf(log, "transition 64 is not registered"));
    EXPECT_EQ(45, CountOf(log, "not added: the event table"));
    EXPECT_EQ(8, CountOf(log, "holds 32 states"));
    EXPECT_EQ(2, CountOf(log, "outside 0 to 255"));
}

TEST(TimingTables, StateNearTheIntLimitStoresItsOffset)
{
    // Twice the state's time does not fit an int, its offset from the
    // event's doubled start does: the offset is stored, nothing overflows.
    ResetTiming();
    AddEventTime(1073741823, 0);  // stored 2147483646
    AddEventState(1073741828, 0, 0);
    ASSERT_EQ(1, demo.events[0].numstates);
    EXPECT_EQ(10, demo.events[0].states[0]);
}

}  // namespace

// A seek to an event's start lands on the frame where the clock switches to
// it: one frame earlier is still the event before. At every tempo the keys
// reach, and for starts late in the show, where the row's fraction (the
// divider is half a row, truncated) adds up to tens of milliseconds.
TEST(TimingSwitch, EventStartsAreWhereTheClockSwitches)
{
    const float saved = DEMOTIMING_BPM;
    const int starts[] = {1, 16, 400, 2816, 5000};
    for (float bpm : {131.0f, 120.3f, 140.0f, 65.5f}) {
        DEMOTIMING_BPM = bpm;
        UpdateTempo();
        ResetTiming();
        AddEventTime(0, 0);
        for (int start : starts)
            AddEventTime(start, 0);
        for (int i = 1; i <= (int)(sizeof starts / sizeof starts[0]); i++) {
            SCOPED_TRACE(testing::Message() << "tempo " << bpm << " event " << i);
            uint64_t at = EventStartFrames(i);
            UpdateTimingAt((int64_t)at);
            EXPECT_EQ(demo.currentevent, i);
            UpdateTimingAt((int64_t)at - 1);
            EXPECT_EQ(demo.currentevent, i - 1);
        }
    }
    // Before the music's beginning is the beginning.
    ResetTiming();
    AddEventTime(-4, 0);
    EXPECT_EQ(EventStartFrames(0), 0u);
    DEMOTIMING_BPM = saved;
    UpdateTempo();
}

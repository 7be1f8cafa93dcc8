// The score reader and the arrangement it gives: notes, holds, chords, drum
// steps, transposition, repeats, automation, includes and the errors that
// point at the line at fault.

#include <gtest/gtest.h>

#include <string>

#include "tests/testutil.h"
#include "tools/songgen/songgen_render.h"
#include "tools/songgen/songgen_score.h"

namespace {

const char kHeader[] = "song\n"
                       "stepframes 100 stepsperbar 4 stepsperbeat 1\n"
                       "instrument lead\n"
                       "wave square\n"
                       "instrument kick\n"
                       "kind kick\n";

// Puts the header before the body and reads both as one score. The name "test.score" is what error
// messages begin with, and "." is the folder that includes are looked up in, which is why a
// missing one is reported as ./missing.score. Only a return of 1 counts as success.
bool Parse(const std::string& body, sg_song* song, std::string* error)
{
    return sg_score_parse(std::string(kHeader) + body, "test.score", ".", song, error) == 1;
}

// A note is a small letter, an optional # or b, and one octave digit; its number is 12 * (octave +
// 1) plus the semitone above c. So a#2 is 36 + 10 = 46 and eb0 is 12 + 3 = 15. In bb4 the first b
// is the letter and the second the flat: 60 + 10 = 70. Anything else gives -1: no octave, two
// digits, a capital, empty text.
TEST(SonggenScore, NoteNames)
{
    struct Case {
        const char* text;
        int note;
    } cases[] = {
        {"c4", 60},   {"a4", 69},  {"a#2", 46}, {"bb4", 70}, {"b3", 59}, {"eb0", 15},
        {"c#9", 121}, {"d2", 38},  {"h4", -1},  {"c", -1},   {"c#", -1}, {"4", -1},
        {"C4", -1},   {"c44", -1}, {"", -1},    {"bb", -1},  {"b#", -1},
    };
    // The quotes in the message keep the empty text visible when its case fails.
    for (const Case& c : cases)
        EXPECT_EQ(sg_note_parse(c.text), c.note) << '"' << c.text << '"';
}

// The pattern's two bars are eight steps, spread over two lines of text. A note sounds for its own
// step and each hold after it: a#2 with two holds gives a gate of 3 * 100 frames. The chord starts
// on step 4, so at frame 400, and d3*2 fills steps 6 and 7 with two separate notes. The suffix :5
// sets a velocity of 0.5; without one it is 0.8.
TEST(SonggenScore, StepsBecomeNotesWithTheirLengths)
{
    sg_song song;
    std::string error;
    ASSERT_TRUE(Parse("# a comment line\n"
                      "pattern riff 2   # a comment after the words\n"
                      "a#2 - - .\n"
                      "c3+e3+g3:5 - d3*2\n"
                      "section one 2\n"
                      "play lead riff\n",
                      &song, &error))
        << error;
    std::vector<sg_event> ev = sg_song_events(&song);
    // This has to stop the test on a mismatch, since the loop below runs over the events and
    // indexes the table of six with the same counter.
    ASSERT_EQ(ev.size(), 6u);
    struct Want {
        long long start, gate;
        int note;
        float velocity;
    } want[] = {
        {0, 300, 46, 0.8f},    // a sharp is a note, not a comment; two holds
        {400, 200, 48, 0.5f},  // the chord: three notes with one velocity
        {400, 200, 52, 0.5f}, {400, 200, 55, 0.5f}, {600, 100, 50, 0.8f},  // a repeated note strikes again
        {700, 100, 50, 0.8f},
    };
    // The comparison goes by position, so it also fixes the order: events by start, and the notes
    // of a chord as written, 48, 52, 55.
    for (size_t i = 0; i < ev.size(); i++) {
        EXPECT_EQ(ev[i].start, want[i].start) << i;
        EXPECT_EQ(ev[i].gate, want[i].gate) << i;
        EXPECT_EQ(ev[i].note, want[i].note) << i;
        EXPECT_FLOAT_EQ(ev[i].velocity, want[i].velocity) << i;
    }
}

// A reference in a play line can carry a transposition in semitones and a repeat count: one+2
// turns 60 into 62, and one-12*2 plays 48 in two bars. A list shorter than its section starts
// over, and the one-bar drum pattern does so too, filling both bars of section b. The two hits of
// "r" lie half a step apart: 1200 + 200 and 1200 + 250.
TEST(SonggenScore, ReferencesRepeatTransposeAndRest)
{
    sg_song song;
    std::string error;
    ASSERT_TRUE(Parse("pattern one 1\n"
                      "c4 . . .\n"
                      "pattern beat 1 drums\n"
                      "X.r.\n"
                      "section a 3\n"
                      "play lead one+2 _\n"  // fills three bars: one+2, rest, one+2
                      "section b 2\n"
                      "play lead one-12*2\n"
                      "play kick beat\n",
                      &song, &error))
        << error;
    EXPECT_EQ(song.totalbars, 5);
    // Sections follow one another, so b starts at bar 3, the length of a. Its events therefore
    // begin at frame 3 * 400 = 1200.
    EXPECT_EQ(song.sections[1].startbar, 3);
    std::vector<sg_event> ev = sg_song_events(&song);
    std::vector<std::pair<long long, int>> lead, kick;
    // Lead and kick both have events at 1200 and 1600. Split by instrument, the lists can be
    // compared without resting on the order of the two at the same frame.
    for (const sg_event& e : ev)
        (e.instrument == 0 ? lead : kick).push_back({e.start, e.note});
    std::vector<std::pair<long long, int>> want_lead = {{0, 62}, {800, 62}, {1200, 48}, {1600, 48}};
    EXPECT_EQ(lead, want_lead);
    // "r" is two hits in one step; drum events have no note.
    std::vector<std::pair<long long, int>> want_kick = {{1200, 0}, {1400, 0}, {1450, 0},
                                                        {1600, 0}, {1800, 0}, {1850, 0}};
    EXPECT_EQ(kick, want_kick);
    EXPECT_EQ(sg_bar_frames(&song), 400);
}

// The auto line gives the start value, the end value and the bars between which it ramps, counted
// from the start of its section. Bars 1 to 3 are frames 400 to 1200, so the value grows by 1/800 a
// frame: 0.5 at frame 800 and 799/800 at 1199. Where nothing is automated the value is 1.
TEST(SonggenScore, AutomationRampsAndHoldsInItsSection)
{
    sg_song song;
    std::string error;
    ASSERT_TRUE(Parse("pattern one 1\n"
                      "c4 . . .\n"
                      "section a 4\n"
                      "play lead one\n"
                      "auto lead cutoff 0.0 1.0 1 3\n"
                      "section b 1\n"
                      "play lead one\n",
                      &song, &error))
        << error;
    struct Case {
        long long frame;
        float value;
    } cases[] = {
        {0, 1.0f},  // before the ramp begins: no automation
        {399, 1.0f},
        {400, 0.0f},  // bar 1: its start value
        {800, 0.5f},  // half way
        {1199, 1.0f - 1.0f / 800.0f},
        {1200, 1.0f},  // held to the section's end
        {1599, 1.0f},
        {1600, 1.0f},  // the next section has none
    };
    // The tolerance is far below the 1/800 that one frame adds, so a ramp that is a single frame
    // early or late fails.
    for (const Case& c : cases)
        EXPECT_NEAR(sg_automation_at(&song, 0, SG_PARAM_CUTOFF, c.frame), c.value, 1e-6) << c.frame;
    // Other parameters and instruments are untouched.
    EXPECT_EQ(sg_automation_at(&song, 0, SG_PARAM_GAIN, 800), 1.0f);
    // Frame 800 is in the middle of the lead's cutoff ramp, where a lookup that mixed up
    // instruments or parameters would give 0.5 instead of 1.
    EXPECT_EQ(sg_automation_at(&song, 1, SG_PARAM_CUTOFF, 800), 1.0f);
}

// Each drum setting lands in its own field; the names synths and drums
// share set both.
TEST(SonggenScore, DrumSettingsReachTheirVoice)
{
    // One line may hold several pairs of name and value, and an instrument's settings may go on
    // over further lines, as m's do here.
    sg_song song;
    std::string error;
    ASSERT_TRUE(
        Parse("instrument m\n"
              "kind hat  metal 300  freq 7000  body 4000  bodydecay 0.2  jitter 0.03  glide 0.02  ring 0.6\n"
              "resonance 0.7  decay 0.9  noise 0.4\n"
              "instrument s\n"
              "kind shaker  attack 0.012  grains 800\n"
              "pattern p 1 drums\nX...\n"
              "section one 1\n"
              "play s p\n",
              &song, &error))
        << error;
    // The header's two instruments come first, so m is at 2 and s at 3. The count is asserted
    // before either is indexed.
    ASSERT_EQ(song.instruments.size(), 4u);
    const sg_instrument& m = song.instruments[2];
    EXPECT_EQ(m.kind, SG_KIND_HAT);
    // The two arrays pair up by position and must be kept in the same order; a failure prints only
    // the index.
    const float want[] = {300.0f, 7000.0f, 4000.0f, 0.2f, 0.03f, 0.02f, 0.6f, 0.7f, 0.9f, 0.4f};
    const float got[] = {m.drum.metal, m.drum.freq, m.drum.body,      m.drum.bodydecay, m.drum.jitter,
                         m.drum.glide, m.drum.ring, m.drum.resonance, m.drum.decay,     m.drum.noise};
    for (size_t i = 0; i < sizeof want / sizeof want[0]; i++)
        EXPECT_FLOAT_EQ(got[i], want[i]) << i;
    // Resonance is one of the shared names: the drum's copy was checked in the list above, this is
    // the synth's. Attack is checked the same way below, in the drum and in the amp envelope.
    EXPECT_FLOAT_EQ(m.resonance, 0.7f);
    const sg_instrument& sh = song.instruments[3];
    EXPECT_EQ(sh.kind, SG_KIND_SHAKER);
    EXPECT_FLOAT_EQ(sh.drum.attack, 0.012f);
    EXPECT_FLOAT_EQ(sh.amp.attack, 0.012f);
    EXPECT_FLOAT_EQ(sh.drum.grains, 800.0f);
}

// Settings that take one of a list of names store the name's place in it.
TEST(SonggenScore, NamedChoicesStoreTheirPlace)
{
    // The pointer to member lets a single table check three different fields, each read from the
    // instrument that its line configured.
    struct Case {
        const char* line;
        int sg_instrument::*field;
        int value;
    } cases[] = {
        {"kind synth", &sg_instrument::kind, SG_KIND_SYNTH},
        {"kind snare", &sg_instrument::kind, SG_KIND_SNARE},
        {"kind shaker", &sg_instrument::kind, SG_KIND_SHAKER},
        {"wave saw", &sg_instrument::wave, SG_WAVE_SAW},
        {"wave triangle", &sg_instrument::wave, SG_WAVE_TRIANGLE},
        {"wave noise", &sg_instrument::wave, SG_WAVE_NOISE},
        {"filter lowpass", &sg_instrument::filter, SG_FILTER_LOWPASS},
        {"filter bandpass", &sg_instrument::filter, SG_FILTER_BANDPASS},
        {"filter highpass", &sg_instrument::filter, SG_FILTER_HIGHPASS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sg_song song;
        std::string error;
        // The section is there because a score without one is refused, whatever its instruments
        // say.
        ASSERT_TRUE(Parse(std::string("instrument x\n") + c.line + "\nsection s 1\n", &song, &error))
            << error;
        ASSERT_EQ(song.instruments.size(), 3u);
        EXPECT_EQ(song.instruments[2].*c.field, c.value);
    }
}

TEST(SonggenScore, ErrorsNameTheFileAndLine)
{
    struct Case {
        const char* body;
        const char* error;  // expected start of the message
    } cases[] = {
        {"pattern p 1\nc4 - -\nsection s 1\n", "test.score:9: pattern p has 3 steps, its bars need 4"},
        {"pattern p 1\nc4 x4 . .\n", "test.score:8: not a note: x4"},
        {"pattern p 1\nc4:11 . . .\n", "test.score:8: bad velocity in c4:11"},
        {"pattern p 1 drums\nX.Z.\n", "test.score:8: not a drum step: Z"},
        {"section s 1\nplay bass p\n", "test.score:8: unknown instrument: bass"},
        {"section s 1\nplay lead nothing\n", "test.score:8: unknown pattern: nothing"},
        {"play lead p\n", "test.score:7: play outside a section"},
        {"section s 0\n", "test.score:7: section takes a name"},
        {"instrument lead\n", "test.score:7: instrument defined twice: lead"},
        {"instrument x\nkind flute\n", "test.score:8: unknown instrument kind: flute"},
        {"instrument x\ncutoff\n", "test.score:8: settings come in pairs"},
        {"instrument x\nunison 9\n", "test.score:8: bad unison: 9"},
        {"pattern p 1\nc4 . . .\nsection s 2\nauto lead gain 0 1 1 3\n", "test.score:10: auto takes"},
        {"song\nstepframes 0\n", "test.score:8: not a positive whole number: 0"},
        {"instrument x\ngain nan\n", "test.score:8: not a number: nan"},
        {"instrument x\ncutoff inf\n", "test.score:8: not a number: inf"},
        {"instrument x\nrelease -0.1\nsection s 1\n", "test.score:9: instrument x: release is negative"},
        {"instrument x\nkind snare decay 0\n", "test.score:8: instrument x: a drum needs a decay above 0"},
        {"instrument x\nkind kick sweep 0\npattern p 1\n",
         "test.score:9: instrument x: a kick needs a sweep"},
        {"instrument x\nkind hat jitter 0.5\nsection s 1\n",
         "test.score:9: instrument x: jitter and glide must stay"},
        {"instrument x\nkind shaker grains -1\nsection s 1\n",
         "test.score:9: instrument x: grains is negative"},
        {"", "test.score:6: the score has no section"},
        {"instrument x\nwave sinus\n", "test.score:8: unknown wave: sinus"},
        {"instrument x\nfilter notch\n", "test.score:8: unknown filter: notch"},
        {"instrument x\nkind Kick\n", "test.score:8: unknown instrument kind: Kick"},
        {"instrument x\nbogus 1\n", "test.score:8: unknown instrument setting: bogus"},
        {"instrument x\nbogus x\n", "test.score:8: not a number: x"},
        {"song\nbogus 1\n", "test.score:8: unknown song setting: bogus"},
        {"instrument x\nsidechain -1\n", "test.score:8: bad sidechain: -1"},
        {"instrument\n", "test.score:7: instrument takes one name"},
        {"include\n", "test.score:7: include takes one file name"},
        {"include missing.score\n", "test.score:7: cannot read ./missing.score"},
        {"section s 1\nauto\n", "test.score:8: unknown instrument: (none)"},
        {"section s 1\nplay lead\n", "test.score:8: play names no pattern"},
        {"auto lead gain 0 1\n", "test.score:7: auto outside a section"},
        {"pattern p 1 drumz\n", "test.score:7: pattern takes a name"},
        {"section s 1 scen 2\n", "test.score:7: section takes a name"},
        {"section s 1\nwhat now\n", "test.score:8: unexpected line starting with what"},
    };
    // Song and error are new for each case, so no message can carry over from the case before.
    for (const Case& c : cases) {
        sg_song song;
        std::string error;
        EXPECT_FALSE(Parse(c.body, &song, &error)) << c.body;
        // A search for the text at position 0 only, which tests how the message starts. Many
        // expected texts stop early, so the rest of a message can be reworded freely.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
    }
}

// The chain is main.score, parts/riffs.score, then more.score named without a folder. The last is
// found only if its name is resolved from parts/, as there is no more.score beside main.score.
TEST(SonggenScore, IncludesResolveBesideTheIncludingFile)
{
    testutil::TempDir dir;
    ASSERT_TRUE(
        testutil::WriteFile(dir.file("main.score"),
                            std::string(kHeader) + "include parts/riffs.score\nsection s 1\nplay lead r\n"));
    ASSERT_TRUE(
        testutil::WriteFile(dir.file("parts/riffs.score"), "include more.score\npattern r 1\nc4 - - -\n"));
    ASSERT_TRUE(testutil::WriteFile(dir.file("parts/more.score"), "instrument pad\n"));
    sg_song song;
    std::string error;
    ASSERT_EQ(sg_score_load(dir.file("main.score").c_str(), &song, &error), 1) << error;
    // Lead and kick from the header and pad from the innermost file, which shows that all three
    // files feed one song.
    EXPECT_EQ(song.instruments.size(), 3u);
    ASSERT_EQ(sg_song_events(&song).size(), 1u);

    // A file that includes itself is caught, and the message says where.
    ASSERT_TRUE(testutil::WriteFile(dir.file("loop.score"), "include loop.score\n"));
    // The loop ends at a limit on the depth of includes, as the message says. Song and error are
    // used again after the successful load, so a failed load has to put its own message in error.
    EXPECT_EQ(sg_score_load(dir.file("loop.score").c_str(), &song, &error), 0);
    EXPECT_NE(error.find("nested too deep"), std::string::npos) << error;
    EXPECT_EQ(sg_score_load(dir.file("missing.score").c_str(), &song, &error), 0);
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace

// The mixer, exact to the sample: gains, sums, clipping, output formats,
// the end of a sound (stop, wrap, stream refill) and the table walk.

#include "sound/audiodriver.h"
#include "sound/coresound.h"
#include "tests/sound/soundtest.h"

#include <deque>
#include <gtest/gtest.h>

using soundtest::MakeSound;
using soundtest::ManualSoundSystem;
using soundtest::Mix;

namespace {

struct SoundSetup {
    int channels;
    int bits;
    std::vector<int> samples;
    int music = 0;
    int loop = 0;
    bool paused = false;
    int frequency = 44100;
    int volume = 255;
};

struct MixCase {
    const char* name;
    int outchannels;
    int outbits;
    std::vector<SoundSetup> sounds;
    int frames;
    std::vector<int> expected;
    int effectvolume = 255;
    int musicvolume = 255;
    std::vector<int32_t> sums = {};  // first values of the accumulation buffer, when given
};

// Gains for the defaults: mono gain (255 x 65025) >> 16 = 253, centre
// left/right gains (128 x 65025) >> 16 = 127.
const MixCase kCases[] = {
    {"full-scale mono sample on mono output", 1, 16, {{1, 16, {32767}, 0, 1}}, 1, {32383}},
    {"no sounds give 16-bit zeros", 2, 16, {}, 2, {0, 0, 0, 0}},
    {"no sounds give 8-bit silence", 1, 8, {}, 3, {128, 128, 128}},
    {"8-bit output of a full-scale sum", 1, 8, {{1, 16, {32767, -32768}, 0, 1}}, 2, {254, 1}},
    {"sums beyond the range clip to +-32767",
     1,
     16,
     {{1, 16, {-32768, 32767}, 0, 1}, {1, 16, {-32768, 32767}, 0, 1}},
     2,
     {-32767, 32767}},
    // Volume 252 gives a mono gain of 250: two sounds of -18000 sum to
    // exactly -9,000,000, which clips to -32767, not -32768.
    {"a sum of -9000000 clips to -32767",
     1,
     16,
     {{1, 16, {-18000}, 0, 1, false, 44100, 252}, {1, 16, {-18000}, 0, 1, false, 44100, 252}},
     1,
     {-32767},
     255,
     255,
     {-9000000}},
    {"looping four samples wrap without a gap",
     1,
     16,
     {{1, 16, {256, 512, 768, 1024}, 0, 1}},
     10,
     {253, 506, 759, 1012, 253, 506, 759, 1012, 253, 506}},
    {"mono source feeds both sides in stereo output",
     2,
     16,
     {{1, 16, {1000, -1000}, 0, 1}},
     2,
     {496, 496, -497, -497}},
    {"stereo source plays left and right in stereo output",
     2,
     16,
     {{2, 16, {1000, -2000, 3000, -4000}, 0, 1}},
     2,
     {496, -993, 1488, -1985}},
    {"stereo source on mono output plays the mean of its sides",
     1,
     16,
     {{2, 16, {1000, 3000, -500, -1500}, 0, 1}},
     2,
     {1976, -989}},
    {"8-bit source is centred on 128", 1, 16, {{1, 8, {255, 0, 128}, 0, 1}}, 3, {32131, -32384, 0}},
    {"a paused sound adds nothing", 2, 16, {{1, 16, {1000, 1000}, 0, 1, true}}, 2, {0, 0, 0, 0}},
    {"music past its end is silence",
     2,
     16,
     {{1, 16, {1000, 1000}, 1, 0}},
     4,
     {496, 496, 496, 496, 0, 0, 0, 0}},
    {"half-rate source plays each sample twice",
     1,
     16,
     {{1, 16, {256, 512}, 0, 1, false, 22050}},
     4,
     {253, 253, 506, 506}},
    {"effect volume scales effects", 1, 16, {{1, 16, {25600}, 0, 1}}, 1, {12700}, 128},
    {"music volume scales music only",
     1,
     16,
     {{1, 16, {25600}, 1, 1}, {1, 16, {256}, 0, 1}},
     1,
     {253},
     255,
     0},
};

void PrintTo(const MixCase& c, std::ostream* os)
{
    *os << c.name;
}

class MixerTableTest : public testing::TestWithParam<MixCase> {};

TEST_P(MixerTableTest, OutputIsExact)
{
    const MixCase& c = GetParam();
    ManualSoundSystem system((unsigned)c.outchannels);
    soundsystem.bits = (uint16_t)c.outbits;
    Soundsystem_SetEffectVolume(c.effectvolume);
    Soundsystem_SetMusicVolume(c.musicvolume);
    std::deque<s_sound> sounds;
    for (const SoundSetup& setup : c.sounds) {
        sounds.emplace_back();
        s_sound* s = &sounds.back();
        MakeSound(s, setup.channels, setup.bits, setup.samples, setup.frequency);
        if (setup.music)
            Soundsystem_PlayMusic(s, setup.loop);
        else
            Soundsystem_PlaySound(s, setup.loop);
        if (setup.paused)
            Soundsystem_PauseSound(s);
        if (setup.volume != 255)
            Soundsystem_SetVolume(s, setup.volume);
    }
    EXPECT_EQ(Mix(c.frames), c.expected);
    for (size_t i = 0; i < c.sums.size(); i++)
        EXPECT_EQ(Soundsystem_GetOutputBuffer()[i], c.sums[i]) << "sum " << i;
    for (s_sound& s : sounds)
        Soundsystem_DeleteSound(&s);
}

INSTANTIATE_TEST_SUITE_P(Cases, MixerTableTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MixCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

TEST(MixerTest, PausedSoundKeepsItsPositionAndPlaceAndMusicRunsPastItsEnd)
{
    ManualSoundSystem system(2);
    s_sound paused, music;
    MakeSound(&paused, 1, 16, {1, 2, 3, 4}, 44100);
    MakeSound(&music, 2, 16, {5, 6, 7, 8}, 44100);
    Soundsystem_PlaySound(&paused, 1);
    Soundsystem_SetSoundOffset(&paused, 2);
    Soundsystem_PauseSound(&paused);
    Soundsystem_PlayMusic(&music, 0);
    Mix(100);
    EXPECT_EQ(Soundsystem_GetSoundOffset(paused), 2);
    EXPECT_EQ(soundsystem.numactive, 2);
    // Two frames of data, yet the clock runs on through the silence.
    EXPECT_EQ(Soundsystem_GetSoundOffset(music), 100);
    EXPECT_EQ(music.playing, 1);
    Soundsystem_DeleteSound(&paused);
    Soundsystem_DeleteSound(&music);
}

TEST(MixerTest, EffectEndingMidPassLeavesTheTableAndTheNextSoundIsStillMixed)
{
    ManualSoundSystem system(1);
    s_sound shortfx, longfx, third;
    MakeSound(&shortfx, 1, 16, {1000, 1000});
    MakeSound(&longfx, 1, 16, {2000});
    MakeSound(&third, 1, 16, {256});
    Soundsystem_PlaySound(&shortfx, 0);
    Soundsystem_PlaySound(&longfx, 1);
    Soundsystem_PlaySound(&third, 1);

    // (1000 + 2000 + 256) x 253 >> 8 = 3217 while the short one plays,
    // (2000 + 256) x 253 >> 8 = 2229 after it.
    EXPECT_EQ(Mix(4), (std::vector<int>{3217, 3217, 2229, 2229}));
    EXPECT_EQ(soundsystem.numactive, 2);
    EXPECT_EQ(active_sounds[0], &longfx);
    EXPECT_EQ(active_sounds[1], &third);
    EXPECT_EQ(shortfx.playing, 0);
    EXPECT_EQ(shortfx.position, 0u);
    Soundsystem_DeleteSound(&shortfx);
    Soundsystem_DeleteSound(&longfx);
    Soundsystem_DeleteSound(&third);
}

// The stream's refill: each call fills the buffer with the next block of a
// counting sequence.
struct StreamLog {
    std::vector<std::pair<void*, int32_t>> calls;
    int next = 0;
};
StreamLog g_stream;

void refill(void* data, int32_t size)
{
    g_stream.calls.emplace_back(data, size);
    int16_t* d = (int16_t*)data;
    for (int i = 0; i < size / 2; i++)
        d[i] = (int16_t)(256 * ++g_stream.next);
}

TEST(MixerTest, StreamCallsItsRefillAtTheEndAndCarriesOnFromTheRefilledData)
{
    ManualSoundSystem system(1);
    g_stream = StreamLog();
    s_sound stream;
    Soundsystem_CreateSoundStream(&stream, refill, 44100, 16, 1, 3);
    refill(stream.data, (int32_t)stream.size);  // 256, 512, 768
    g_stream.calls.clear();
    Soundsystem_PlaySound(&stream, 0);

    // Blocks 1..3, then 4..6 after the first refill, 7.. after the second.
    EXPECT_EQ(Mix(7), (std::vector<int>{253, 506, 759, 1012, 1265, 1518, 1771}));
    ASSERT_EQ(g_stream.calls.size(), 2u);
    EXPECT_EQ(g_stream.calls[0].first, stream.data);
    EXPECT_EQ(g_stream.calls[0].second, 6);
    EXPECT_EQ(soundsystem.numactive, 1);
    EXPECT_EQ(Soundsystem_GetSoundOffset(stream), 1);
    Soundsystem_DeleteSound(&stream);
}

TEST(MixerTest, SoundWithoutDataAddsNothing)
{
    ManualSoundSystem system(2);
    s_sound empty = s_sound();
    empty.step = 512;
    empty.samples = 1000;  // claims data it does not have
    empty.volume = empty.leftvolume = empty.rightvolume = 255;
    Soundsystem_PlayMusic(&empty, 0);
    EXPECT_EQ(Mix(2), (std::vector<int>{0, 0, 0, 0}));
    Soundsystem_StopSound(&empty);
}

TEST(MixerTest, DataShorterThanItsFrameCountIsNeverReadPastItsEnd)
{
    ManualSoundSystem system(2);
    s_sound s;
    MakeSound(&s, 1, 16, {256, 256});
    s.samples = 1000;  // a header that claims more than the data holds
    Soundsystem_PlaySound(&s, 0);
    std::vector<int> out = Mix(4);
    EXPECT_EQ(out, (std::vector<int>{127, 127, 127, 127, 0, 0, 0, 0}));
    EXPECT_EQ(Soundsystem_GetSoundOffset(s), 4);
    Soundsystem_DeleteSound(&s);
}

TEST(MixerTest, AccumulationBufferKeepsTheSumsOfThePass)
{
    ManualSoundSystem system(2);
    s_sound s;
    MakeSound(&s, 2, 16, {1000, -1000});
    Soundsystem_PlaySound(&s, 1);
    Mix(512);
    const int32_t* acc = Soundsystem_GetOutputBuffer();
    EXPECT_EQ(acc[0], 1000 * 127);
    EXPECT_EQ(acc[1], -1000 * 127);
    EXPECT_EQ(acc[1022], 1000 * 127);
    EXPECT_EQ(acc[1023], -1000 * 127);
    Soundsystem_DeleteSound(&s);
}

// Long sounds over several whole passes, against the mixing rules applied
// one frame at a time here: every source format (each has its own frame
// loop) on every output format, at steps with fractions (rates that do not
// divide 44100), across wraps, the end of the data and the end of an effect.
struct RuleSound {
    int channels, bits, frequency, frames;
    int datasamples;  // samples the data really hold (a header may claim more)
    int loop;
    int music;
    uint64_t start;  // position in frames
};

// The rules of one pass for one sound, frame by frame: reads, sums and the
// end test. Returns false when the sound ends (it then adds nothing more).
bool rulepass(const RuleSound& r, const std::vector<int>& samples, uint64_t& pos, int outchannels,
              std::vector<int64_t>& sums, int frames)
{
    uint64_t step = (uint64_t)((uint32_t)(r.frequency * 256u * r.channels) / 44100u);
    uint64_t readable = (uint64_t)r.datasamples / r.channels;
    if (readable > (uint64_t)r.frames)
        readable = (uint64_t)r.frames;
    uint64_t end = (uint64_t)r.frames * r.channels * 256;
    bool endtest = outchannels != 2 || r.music != 1;
    int32_t gain = 127, mono = 253;
    for (int f = 0; f < frames; f++) {
        uint64_t index = pos >> 8;
        int32_t left = 0, right = 0;
        if (r.channels == 2) {
            if ((index >> 1) < readable) {
                left = samples[(index >> 1) * 2];
                right = samples[(index >> 1) * 2 + 1];
            }
        } else if (index < readable) {
            left = right = samples[index];
        }
        if (outchannels == 2) {
            sums[2 * f] += left * gain;
            sums[2 * f + 1] += right * gain;
        } else {
            sums[f] += ((left + right) >> 1) * mono;
        }
        pos += step;
        if (endtest && pos >= end) {
            if (!r.loop) {
                pos = 0;
                return false;
            }
            pos -= end;
        }
    }
    return true;
}

int tosample(int64_t sum, int bits)
{
    int64_t v = sum >> 8;
    if (v > 32767)
        v = 32767;
    if (v < -32767)
        v = -32767;
    return bits == 8 ? (int)((v >> 8) + 128) : (int)v;
}

TEST(MixerTest, LongSoundsOverWholePassesFollowTheFrameRules)
{
    const RuleSound sounds[] = {
        // channels, bits, rate, frames, data samples, loop, music, start
        {2, 16, 44100, 1300, 2600, 1, 1, 0},   // the show's music, looping
        {2, 16, 44100, 700, 1400, 0, 1, 0},    // music past its end
        {1, 16, 22050, 333, 333, 1, 0, 100},   // half rate, wraps mid-pass
        {1, 8, 48000, 401, 401, 1, 0, 0},      // step 278: positions with fractions
        {2, 8, 11025, 97, 194, 1, 0, 50},      // quarter rate stereo 8-bit
        {2, 16, 32000, 900, 1000, 1, 0, 0},    // data shorter than the frames claim
        {1, 16, 44100, 1500, 1500, 0, 0, 10},  // effect that ends in the third pass
        {2, 16, 47000, 1234, 2468, 0, 0, 0},   // stereo effect, step 545
    };
    for (int outchannels = 1; outchannels <= 2; outchannels++) {
        for (int outbits : {16, 8}) {
            for (const RuleSound& r : sounds) {
                SCOPED_TRACE(testing::Message()
                             << r.channels << "ch " << r.bits << "bit " << r.frequency << " Hz, " << r.frames
                             << " frames, output " << outchannels << "ch " << outbits << "bit");
                ManualSoundSystem system((unsigned)outchannels);
                soundsystem.bits = (uint16_t)outbits;
                std::vector<int> samples((size_t)r.datasamples);
                for (size_t i = 0; i < samples.size(); i++) {
                    int v = (int)((i * 2654435761u) >> 16) % 50000 - 25000;
                    samples[i] = r.bits == 8 ? (v >> 8) + 128 : v;
                }
                s_sound s;
                MakeSound(&s, r.channels, r.bits, samples, r.frequency);
                s.samples = (uint32_t)r.frames;
                if (r.music)
                    Soundsystem_PlayMusic(&s, r.loop);
                else
                    Soundsystem_PlaySound(&s, r.loop);
                Soundsystem_SetSoundOffset(&s, r.start);

                std::vector<int> scaled(samples);
                if (r.bits == 8)
                    for (int& v : scaled)
                        v = (v - 128) * 256;
                uint64_t pos = r.start * 256 * r.channels;
                bool active = true;
                for (int pass = 0; pass < 5; pass++) {
                    std::vector<int64_t> sums((size_t)(512 * outchannels), 0);
                    if (active)
                        active = rulepass(r, scaled, pos, outchannels, sums, 512);
                    std::vector<int> expected;
                    for (int64_t sum : sums)
                        expected.push_back(tosample(sum, outbits));
                    ASSERT_EQ(Mix(512), expected) << "pass " << pass;
                    ASSERT_EQ(s.position, pos) << "pass " << pass;
                    ASSERT_EQ(soundsystem.numactive, active ? 1 : 0) << "pass " << pass;
                }
                Soundsystem_DeleteSound(&s);
            }
        }
    }
}

}  // namespace

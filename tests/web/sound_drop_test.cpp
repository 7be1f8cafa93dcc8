// The sound system on the web device, dropping what it holds unheard: after
// a pause's drop the music plays on from the frame that was heard, and after
// a jump's the sound handed over starts at the new place; on devices that
// cannot drop nothing changes.

#include <gtest/gtest.h>

#include <vector>

#include "platform/waveout.h"
#include "sound/coresound.h"
#include "tests/sound/soundtest.h"

namespace {

struct FakeSink {
    std::vector<int> left;  // the left channel of everything written
    double heard = 0;
    int drops = 0;
};

void sink_write(const int16_t* samples, unsigned frames, void* user)
{
    FakeSink* s = (FakeSink*)user;
    for (unsigned i = 0; i < frames; i++)
        s->left.push_back(samples[2 * i]);
}

double sink_heard(void* user)
{
    return ((FakeSink*)user)->heard;
}

void sink_drop(void* user)
{
    ((FakeSink*)user)->drops++;
}

const int kMusicFrames = 8000;

// A rising ramp, so that every frame of the mix has its own value and a
// stretch of output tells where in the music it comes from.
std::vector<int> Ramp()
{
    std::vector<int> samples;
    for (int i = 0; i < kMusicFrames; i++) {
        samples.push_back(4 * i);
        samples.push_back(4 * i);
    }
    return samples;
}

class WebDropTest : public testing::Test {
protected:
    void SetUp() override
    {
        waveout_websink s = {sink_write, sink_heard, sink_drop, &sink};
        waveout_web_setsink(&s);
        waveout_setdevice(WAVEOUT_DEVICE_WEB);
        soundtest::CaptureOutput([] { Soundsystem_Init(44100, 16, 2); });
        soundtest::MakeSound(&music, 2, 16, Ramp());
        Soundsystem_PlayMusic(&music, 0);
    }
    void TearDown() override
    {
        Soundsystem_CloseAudio();
        Soundsystem_DeleteSound(&music);
        waveout_web_setsink(nullptr);
        waveout_setdevice(WAVEOUT_DEVICE_AUTO);
    }
    // Where the output stretch starting at `from` sits in the stream handed
    // over before; -1 when it is not there.
    long Find(const std::vector<int>& before, size_t from, size_t length)
    {
        for (size_t i = 0; i + length <= before.size(); i++)
            if (std::equal(before.begin() + (long)i, before.begin() + (long)(i + length),
                           sink.left.begin() + (long)from))
                return (long)i;
        return -1;
    }

    FakeSink sink;
    s_sound music = {};
};

TEST_F(WebDropTest, APauseDropPlaysOnFromTheFrameHeard)
{
    waveout_web_pump(3000);
    std::vector<int> before = sink.left;
    ASSERT_GE(before.size(), 3000u);
    sink.heard = 1500;
    int32_t heard = Soundsystem_GetHeardOffset(&music, nullptr);
    ASSERT_GT(heard, 0);
    ASSERT_GT(Soundsystem_GetSoundOffset(music), heard + 1000);

    Soundsystem_DropQueued(&music);
    EXPECT_EQ(sink.drops, 1);
    // The clock stands where the sound stopped, and the music is mixed
    // again from there.
    EXPECT_EQ(Soundsystem_GetHeardOffset(&music, nullptr), heard);
    size_t at = sink.left.size();
    waveout_web_pump(2000);
    ASSERT_GE(sink.left.size(), at + 1000);
    EXPECT_EQ(Find(before, at, 1000), 1500);
    EXPECT_EQ(Soundsystem_GetHeardOffset(&music, nullptr), heard);
}

TEST_F(WebDropTest, AJumpDropIsHeardAtTheNewPlaceAtOnce)
{
    waveout_web_pump(3000);
    std::vector<int> before = sink.left;
    sink.heard = 1000;
    // Ahead to a frame the sink was given before (the stream and the music
    // advance together), so that the output can be found there.
    int32_t target = Soundsystem_GetHeardOffset(&music, nullptr) + 700;
    ASSERT_GT(target, 700);
    Soundsystem_SetSoundOffset(&music, (uint64_t)target);
    Soundsystem_DropQueued(nullptr);
    EXPECT_EQ(Soundsystem_GetHeardOffset(&music, nullptr), target);
    size_t at = sink.left.size();
    waveout_web_pump(1500);
    ASSERT_GE(sink.left.size(), at + 1000);
    EXPECT_EQ(Find(before, at, 1000), 1000 + 700);

    // A second jump at once, before anything more is heard.
    Soundsystem_SetSoundOffset(&music, 100);
    Soundsystem_DropQueued(nullptr);
    EXPECT_EQ(Soundsystem_GetHeardOffset(&music, nullptr), 100);
    EXPECT_EQ(sink.drops, 2);
}

TEST(SoundDropTest, DevicesThatCannotDropKeepEverything)
{
    soundtest::ManualSoundSystem system;
    s_sound music = {};
    soundtest::MakeSound(&music, 2, 16, Ramp());
    Soundsystem_PlayMusic(&music, 0);
    waveout_manual_complete(6);
    int32_t offset = Soundsystem_GetSoundOffset(music);
    ASSERT_GT(offset, 0);
    Soundsystem_DropQueued(&music);
    EXPECT_EQ(Soundsystem_GetSoundOffset(music), offset);
    EXPECT_EQ(waveout_manual_queued(), 4);
    Soundsystem_DeleteSound(&music);
}

}  // namespace

// The bands analyse the pass being heard, not the last one mixed: on the web
// device the mix runs well ahead of the sound. For the ramp, a pass's first
// left sum tells where in the music it starts.
TEST_F(WebDropTest, TheHeardPassIsTheOneWhoseFramesAreHeardNow)
{
    waveout_web_pump(3000);
    for (double heard : {600.0, 1400.0, 2300.0}) {
        SCOPED_TRACE(heard);
        sink.heard = heard;
        std::vector<int32_t> pass(1024), last(1024);
        ASSERT_EQ(Soundsystem_CopyHeardBuffer(pass.data(), 1024), 1024);
        ASSERT_EQ(Soundsystem_CopyOutputBuffer(last.data(), 1024), 1024);
        int32_t step = pass[2] - pass[0];  // one frame of the ramp
        ASSERT_GT(step, 0);
        int64_t start = pass[0] / step;
        int64_t at = Soundsystem_GetHeardOffset(&music, nullptr);
        EXPECT_LE(start, at);
        EXPECT_LT(at, start + 512);
        EXPECT_GT(last[0] / step, start + 512) << "the last pass mixed is not the one heard";
    }
}

// The wave-out driver on the manual device: the ring, buffer lengths, the
// formats it opens, the mixed content, and closing.

#include "platform/waveout.h"
#include "sound/audiodriver_win32.h"
#include "sound/coresound.h"
#include "tests/sound/soundtest.h"

#include <cstring>
#include <gtest/gtest.h>

using soundtest::CaptureOutput;
using soundtest::MakeSound;

namespace {

struct Completed {
    const void* data;
    unsigned bytes;
    std::vector<int16_t> samples;
    std::string raw;
};

void record(const void* data, unsigned bytes, void* user)
{
    auto* log = (std::vector<Completed>*)user;
    std::vector<int16_t> samples(bytes / 2);
    memcpy(samples.data(), data, samples.size() * 2);
    log->push_back({data, bytes, samples, std::string((const char*)data, bytes)});
}

class DriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        waveout_setdevice(WAVEOUT_DEVICE_MANUAL);
        waveout_manual_settap(record, &log);
    }
    void TearDown() override
    {
        Soundsystem_CloseAudio();
        waveout_manual_settap(nullptr, nullptr);
        waveout_setdevice(WAVEOUT_DEVICE_AUTO);
        EXPECT_EQ(waveout_openhandles(), 0);
    }
    std::string init(unsigned channels)
    {
        return CaptureOutput([&] { Soundsystem_Init(44100, 16, channels); });
    }
    std::vector<Completed> log;
};

TEST_F(DriverTest, StartPrintsItsStepsAndQueuesFourBuffers)
{
    EXPECT_EQ(init(2), "sample size: 4\nbuffer size: 2048\nopen waveout\n"
                       "AUDIO: opening audio device succesful!\nopen wav-buffers\naudiodriver inited\n"
                       "soundsystem bufferlength = 512\n");
    EXPECT_EQ(waveout_manual_queued(), 4);
    EXPECT_EQ(soundsystem.bufferlength, 512);
    EXPECT_EQ(soundsystem.channels, 2);
    EXPECT_EQ(soundsystem.bits, 16);
}

TEST_F(DriverTest, RingIsRefilledInOrderWithFullLengthsAfterThePrimingPass)
{
    init(2);
    void* block = nullptr;
    int length = 0;
    EXPECT_EQ(audiodriver_getbuffer(&block, &length), 1);
    EXPECT_EQ(length, 2048);
    EXPECT_EQ(waveout_manual_complete(10), 10);
    ASSERT_EQ(log.size(), 10u);
    for (size_t i = 0; i < log.size(); i++) {
        EXPECT_EQ(log[i].data, (char*)block + (i % 4) * 2048) << "buffer " << i;
        // The priming pass gives each buffer its frame count as bytes.
        EXPECT_EQ(log[i].bytes, i < 4 ? 512u : 2048u) << "buffer " << i;
    }
    EXPECT_EQ(waveout_manual_queued(), 4);
}

TEST_F(DriverTest, ChannelsAndBitsChooseTheDeviceFormatAndItsSilence)
{
    struct Case {
        int channels;
        unsigned bits;
        int opened;
        unsigned refilled;  // bytes of a refilled buffer (512 frames)
        char silence;
    } cases[] = {
        {0, 16, 1, 1024, 0}, {1, 16, 1, 1024, 0},       {2, 16, 2, 2048, 0},
        {3, 16, 2, 2048, 0}, {1, 8, 1, 512, (char)128}, {2, 8, 2, 1024, (char)128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channels " << c.channels << ", " << c.bits << " bits");
        CaptureOutput([&] { EXPECT_EQ(audiodriver_init(44100, c.bits, 99999, c.channels), 1); });
        EXPECT_EQ(soundsystem.channels, c.opened);
        EXPECT_EQ(soundsystem.bits, c.bits);
        EXPECT_EQ(soundsystem.bufferlength, 512);
        log.clear();
        // Without the sound system's buffer the mixer writes silence; the
        // priming buffers, never mixed into, hold silence of the format too.
        waveout_manual_complete(5);
        ASSERT_EQ(log.size(), 5u);
        for (size_t i = 0; i < log.size(); i++) {
            // Priming: the frame count taken as bytes.
            EXPECT_EQ(log[i].bytes, i < 4 ? 512u : c.refilled) << "buffer " << i;
            EXPECT_EQ(log[i].raw, std::string(log[i].bytes, c.silence)) << "buffer " << i;
        }
        audiodriver_close();
        EXPECT_EQ(waveout_openhandles(), 0);
    }
}

TEST_F(DriverTest, NothingToDoAtRateZeroAndUnsupportedBitsFail)
{
    EXPECT_EQ(audiodriver_init(0, 16, 1024, 2), 1);
    EXPECT_EQ(waveout_openhandles(), 0);
    EXPECT_EQ(waveout_manual_queued(), 0);

    soundsystem.bits = 0;
    soundsystem.channels = 0;
    EXPECT_EQ(audiodriver_init(44100, 24, 1024, 2), 0);
    EXPECT_EQ(soundsystem.bits, 24);
    EXPECT_EQ(soundsystem.channels, 2);
    EXPECT_EQ(waveout_openhandles(), 0);
}

TEST_F(DriverTest, RefilledBuffersCarryTheMixAndThePrimingBuffersSilence)
{
    init(2);
    s_sound music;
    MakeSound(&music, 2, 16, std::vector<int>(2 * 44100, 1000));
    Soundsystem_PlayMusic(&music, 0);
    EXPECT_EQ(waveout_manual_complete(6), 6);
    for (size_t i = 0; i < 4; i++)
        EXPECT_EQ(log[i].samples, std::vector<int16_t>(256, 0)) << "buffer " << i;
    // Completing buffer 4 refilled buffer 0, mixed when buffer 0 completed.
    EXPECT_EQ(log[4].samples, std::vector<int16_t>(1024, 496));
    EXPECT_EQ(log[5].samples, std::vector<int16_t>(1024, 496));
    // Six passes of 512 frames: the play position is the device's clock.
    EXPECT_EQ(Soundsystem_GetSoundOffset(music), 6 * 512);
    Soundsystem_StopMusic(&music);
    Soundsystem_DeleteSound(&music);
}

TEST_F(DriverTest, CloseStopsTheRefillAndLeavesNothingQueued)
{
    init(2);
    s_sound music;
    MakeSound(&music, 2, 16, std::vector<int>(2 * 4410, 1000));
    Soundsystem_PlayMusic(&music, 0);
    waveout_manual_complete(3);
    int32_t before = Soundsystem_GetSoundOffset(music);
    audiodriver_close();
    // The reset's done messages queued nothing again and mixed nothing, so
    // the device could close.
    EXPECT_EQ(waveout_openhandles(), 0);
    EXPECT_EQ(waveout_manual_queued(), 0);
    EXPECT_EQ(waveout_manual_complete(4), 0);
    EXPECT_EQ(Soundsystem_GetSoundOffset(music), before);
    // And the driver starts again.
    CaptureOutput([] { EXPECT_EQ(audiodriver_init(44100, 16, 1024, 2), 1); });
    EXPECT_EQ(waveout_manual_queued(), 4);
    Soundsystem_StopMusic(&music);
    Soundsystem_DeleteSound(&music);
}

TEST_F(DriverTest, GetBufferAndSubmitFollowTheRing)
{
    init(2);
    char* block = nullptr;
    audiodriver_getbuffer((void**)&block, nullptr);
    waveout_manual_complete(1);
    char* current = nullptr;
    int length = 0;
    audiodriver_getbuffer((void**)&current, &length);
    EXPECT_EQ(current, block + 2048);
    // Every header is still queued by the refill: a submit queues nothing
    // more, but moves to the next buffer, wrapping after the fourth.
    const int expected[] = {2, 3, 0, 1};
    for (int next : expected) {
        audiodriver_submitbuffer();
        audiodriver_getbuffer((void**)&current, nullptr);
        EXPECT_EQ(current, block + next * 2048);
        EXPECT_EQ(waveout_manual_queued(), 4);
    }
}

}  // namespace

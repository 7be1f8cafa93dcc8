// The winmm device (Windows): the system's wave-out service behind ours.
// Needs a sound device (under Wine: a PulseAudio server, as the test stage
// starts one with a null sink).

#include "platform/waveout.h"
#include "tests/sound/waveout_fixture.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace waveouttest;

namespace {

class WinmmDeviceTest : public WaveOutTest {};

// Frames to seconds at the fixture's 44100 Hz.
double seconds(int frames)
{
    return frames / 44100.0;
}

// The driver's pattern: four buffers of 512 frames, each queued again from
// its done message. They complete in ring order on the device thread, paced
// by the sound: 100 buffers (1.16 s of sound) take at least that long, less
// the cushion the device keeps at the system (at most 0.2 s and one buffer)
// and the four buffers queued at the end; what the device reports as not
// heard yet accounts for that cushion. (How close to real time the
// pace stays is measured, not tested: see the README's Windows notes.)
TEST_F(WinmmDeviceTest, DriversRingCompletesInOrderAtThePaceOfSound)
{
    const int kBuffers = 100;
    ASSERT_EQ(open(WAVEOUT_DEVICE_WINMM), (MMRESULT)MMSYSERR_NOERROR)
        << "no wave-out device (under Wine: is a sound server running?)";
    ASSERT_EQ(waveout_openeddevice(), WAVEOUT_DEVICE_WINMM);
    static char ring[4][2048];
    listener.requeue = true;
    listener.requeuelimit = kBuffers - 4;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(waveOutPause(handle), (MMRESULT)MMSYSERR_NOERROR);
    for (int i = 0; i < 4; i++)
        queue(&hdr[i], ring[i], sizeof ring[i]);
    ASSERT_EQ(waveOutRestart(handle), (MMRESULT)MMSYSERR_NOERROR);
    {
        std::unique_lock<std::mutex> lk(listener.lock);
        ASSERT_TRUE(listener.changed.wait_for(lk, std::chrono::seconds(10),
                                              [&] { return listener.done >= kBuffers; }))
            << listener.done << " of " << kBuffers << " buffers done";
    }
    // What has been heard by now: all that was written less what the device
    // says is not played yet. The music's clock is this, so it must not run
    // ahead of the time that has passed (by more than a buffer's rounding);
    // counting the cushion as heard put it 0.2 s ahead.
    const uint64_t unheard = waveout_unheardframes(handle);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(took, seconds(kBuffers * 512 - 8820 - 512 - 4 * 512) - 0.02);
    ASSERT_LE(unheard, (uint64_t)kBuffers * 512);
    EXPECT_LE(seconds(kBuffers * 512 - (int)unheard), took + seconds(2 * 512))
        << unheard << " frames not heard yet after " << took << " s";

    std::lock_guard<std::mutex> guard(listener.lock);
    int done = 0;
    for (const Message& m : listener.messages) {
        if (m.message != WOM_DONE)
            continue;
        EXPECT_EQ(m.header, &hdr[done % 4]) << "done message " << done;
        EXPECT_TRUE(m.flags & WHDR_DONE);
        EXPECT_NE(m.thread, std::this_thread::get_id());
        done++;
    }
    EXPECT_EQ(done, kBuffers);
}

// 8-bit mono and 16-bit stereo both open; a reset hands every queued buffer
// back on the calling thread and the close succeeds (the fixture closes).
TEST_F(WinmmDeviceTest, FormatsOpenAndResetReturnsEveryBuffer)
{
    const WAVEFORMATEX mono8 = {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
    for (const WAVEFORMATEX& format : {mono8, kStereo16}) {
        ASSERT_EQ(open(WAVEOUT_DEVICE_WINMM, format), (MMRESULT)MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutPause(handle), (MMRESULT)MMSYSERR_NOERROR);
        for (int i = 0; i < 4; i++)
            queue(&hdr[i], data[i], sizeof data[i]);
        ASSERT_EQ(waveOutReset(handle), (MMRESULT)MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutClose(handle), (MMRESULT)MMSYSERR_NOERROR);
        handle = nullptr;
        std::lock_guard<std::mutex> guard(listener.lock);
        int done = 0;
        for (const Message& m : listener.messages)
            if (m.message == WOM_DONE && m.thread == std::this_thread::get_id())
                done++;
        EXPECT_EQ(done, 4);
        listener.messages.clear();
    }
}

}  // namespace

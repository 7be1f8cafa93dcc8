// The wave-out service: queue order, flags, messages, errors, re-entrant
// callbacks, reset and close, and the silent device's pacing (the ALSA
// device's tests: waveout_alsa_test.cpp).

#include "platform/waveout.h"
#include "platform/waveout_device.h"
#include "sound/coresound.h"
#include "tests/sound/soundtest.h"
#include "tests/sound/waveout_fixture.h"
#include "tests/testutil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>

using soundtest::CaptureOutput;
using namespace waveouttest;

namespace {

TEST_F(WaveOutTest, ManualDeviceCompletesInQueueOrderOnTheCallersThread)
{
    ASSERT_EQ(open(WAVEOUT_DEVICE_MANUAL), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(waveout_openeddevice(), WAVEOUT_DEVICE_MANUAL);
    for (int i : {2, 0, 1})
        queue(&hdr[i], data[i], 64);
    EXPECT_EQ(hdr[0].flags, (uint32_t)(WHDR_PREPARED | WHDR_INQUEUE));
    EXPECT_EQ(waveout_manual_queued(), 3);

    EXPECT_EQ(waveout_manual_complete(2), 2);
    EXPECT_EQ(doneheaders(), (std::vector<WAVEHDR*>{&hdr[2], &hdr[0]}));
    for (const Message& m : listener.messages) {
        if (m.message != WOM_DONE)
            continue;
        EXPECT_EQ(m.flags, (uint32_t)(WHDR_PREPARED | WHDR_DONE));
        EXPECT_EQ(m.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(listener.messages.front().message, (unsigned)WOM_OPEN);
    EXPECT_EQ(waveout_manual_complete(5), 1);
    EXPECT_EQ(waveout_manual_complete(1), 0);
}

TEST_F(WaveOutTest, TapSeesEachCompletedBuffersBytes)
{
    std::vector<std::string> seen;
    waveout_manual_settap(
        [](const void* d, unsigned n, void* user) {
            ((std::vector<std::string>*)user)->emplace_back((const char*)d, n);
        },
        &seen);
    ASSERT_EQ(open(WAVEOUT_DEVICE_MANUAL), (MMRESULT)MMSYSERR_NOERROR);
    memcpy(data[0], "abcdefgh", 8);
    memcpy(data[1], "ijklmnopqrstuvwx", 16);
    queue(&hdr[0], data[0], 8);
    queue(&hdr[1], data[1], 18);  // the partial frame is not played
    EXPECT_EQ(waveout_manual_complete(2), 2);
    waveout_manual_settap(nullptr, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"abcdefgh", "ijklmnopqrstuvwx"}));
}

TEST_F(WaveOutTest, CallbackMayRequeueFromInsideTheDoneMessage)
{
    listener.requeue = true;
    ASSERT_EQ(open(WAVEOUT_DEVICE_MANUAL), (MMRESULT)MMSYSERR_NOERROR);
    queue(&hdr[0], data[0], 64);
    queue(&hdr[1], data[1], 64);
    EXPECT_EQ(waveout_manual_complete(6), 6);
    EXPECT_EQ(doneheaders(), (std::vector<WAVEHDR*>{&hdr[0], &hdr[1], &hdr[0], &hdr[1], &hdr[0], &hdr[1]}));
    EXPECT_EQ(waveout_manual_queued(), 2);
    std::lock_guard<std::mutex> guard(listener.lock);
    listener.requeue = false;
}

TEST_F(WaveOutTest, ErrorsOfTheService)
{
    WAVEHDR loose = WAVEHDR();
    loose.data = data[3];
    loose.bufferlength = 64;
    EXPECT_EQ(waveOutPrepareHeader(nullptr, &loose, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(nullptr, &loose, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(nullptr), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(nullptr), (MMRESULT)MMSYSERR_INVALHANDLE);

    WAVEFORMATEX bad = kStereo16;
    bad.bitspersample = 24;
    bad.blockalign = 6;
    EXPECT_EQ(open(WAVEOUT_DEVICE_MANUAL, bad), (MMRESULT)WAVERR_BADFORMAT);
    EXPECT_EQ(handle, nullptr);

    ASSERT_EQ(open(WAVEOUT_DEVICE_MANUAL), (MMRESULT)MMSYSERR_NOERROR);
    HWAVEOUT second = nullptr;
    EXPECT_EQ(waveOutOpen(&second, WAVE_MAPPER, &kStereo16, (uintptr_t)listen, 0, CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_ALLOCATED);
    EXPECT_EQ(second, nullptr);

    EXPECT_EQ(waveOutWrite(handle, &loose, sizeof(WAVEHDR)), (MMRESULT)WAVERR_UNPREPARED);
    queue(&hdr[0], data[0], 64);
    EXPECT_EQ(waveOutWrite(handle, &hdr[0], sizeof(WAVEHDR)), (MMRESULT)WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(handle, &hdr[0], sizeof(WAVEHDR)), (MMRESULT)WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(handle), (MMRESULT)WAVERR_STILLPLAYING);
    EXPECT_EQ(waveout_manual_queued(), 1);
}

TEST_F(WaveOutTest, ResetReturnsEveryQueuedBufferDoneOnTheCallingThreadThenCloseSucceeds)
{
    ASSERT_EQ(open(WAVEOUT_DEVICE_MANUAL), (MMRESULT)MMSYSERR_NOERROR);
    for (int i = 0; i < 3; i++)
        queue(&hdr[i], data[i], 64);
    EXPECT_EQ(waveOutReset(handle), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(doneheaders(), (std::vector<WAVEHDR*>{&hdr[0], &hdr[1], &hdr[2]}));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(hdr[i].flags, (uint32_t)(WHDR_PREPARED | WHDR_DONE));
        EXPECT_EQ(waveOutUnprepareHeader(handle, &hdr[i], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
        EXPECT_EQ(hdr[i].flags, (uint32_t)WHDR_DONE);
    }
    EXPECT_EQ(waveOutClose(handle), (MMRESULT)MMSYSERR_NOERROR);
    handle = nullptr;
    EXPECT_EQ(listener.messages.back().message, (unsigned)WOM_CLOSE);
}

TEST_F(WaveOutTest, PausedDeviceTakesNoBufferUntilRestarted)
{
    ASSERT_EQ(open(WAVEOUT_DEVICE_MANUAL), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutPause(handle), (MMRESULT)MMSYSERR_NOERROR);
    for (int i = 0; i < 2; i++)
        queue(&hdr[i], data[i], 64);
    EXPECT_EQ(waveout_manual_complete(2), 0);
    EXPECT_TRUE(doneheaders().empty());
    EXPECT_EQ(waveOutRestart(handle), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(waveout_manual_complete(2), 2);
    EXPECT_EQ(doneheaders(), (std::vector<WAVEHDR*>{&hdr[0], &hdr[1]}));
    EXPECT_EQ(waveOutPause(nullptr), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutRestart(nullptr), (MMRESULT)MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, DeviceNamesSelectDevices)
{
    EXPECT_EQ(waveout_setdevicebyname("silent"), 1);
    EXPECT_EQ(waveout_getdevice(), WAVEOUT_DEVICE_SILENT);
    EXPECT_EQ(waveout_setdevicebyname("loud"), 0);
    EXPECT_EQ(waveout_getdevice(), WAVEOUT_DEVICE_SILENT);
    EXPECT_EQ(waveout_setdevice(7), 0);
    for (int d : {WAVEOUT_DEVICE_AUTO, WAVEOUT_DEVICE_ALSA, WAVEOUT_DEVICE_SILENT, WAVEOUT_DEVICE_MANUAL}) {
        EXPECT_EQ(waveout_setdevicebyname(waveout_devicename(d)), 1);
        EXPECT_EQ(waveout_getdevice(), d);
    }
}

// A clock that the test moves: every sleep wakes `late` nanoseconds after
// its deadline, and the test can jump the time forward.
struct FakeClock {
    std::mutex lock;
    uint64_t now = 1000000000ull;
    uint64_t late = 0;
    std::vector<uint64_t> deadlines;
    // While held, sleeps do not return: the test queues everything it
    // means to before the first buffer completes.
    bool held = false;
    std::condition_variable released;
    int asleep = 0;  // sleeps begun
};

uint64_t fakenow(void* user)
{
    FakeClock* c = (FakeClock*)user;
    std::lock_guard<std::mutex> guard(c->lock);
    return c->now;
}

void fakesleep(uint64_t deadline, void* user)
{
    FakeClock* c = (FakeClock*)user;
    std::unique_lock<std::mutex> lk(c->lock);
    c->asleep++;
    c->released.notify_all();
    c->released.wait(lk, [c] { return !c->held; });
    c->deadlines.push_back(deadline);
    if (deadline > c->now)
        c->now = deadline;
    c->now += c->late;
}

class SilentDeviceTest : public WaveOutTest {
protected:
    void start(uint64_t late)
    {
        clock.late = late;
        waveout_clock wc = {fakenow, fakesleep, &clock};
        waveout_silent_setclock(&wc);
        ASSERT_EQ(open(WAVEOUT_DEVICE_SILENT), (MMRESULT)MMSYSERR_NOERROR);
    }
    void waitdone(int n)
    {
        std::unique_lock<std::mutex> lk(listener.lock);
        bool reached =
            listener.changed.wait_for(lk, std::chrono::seconds(20), [&] { return listener.done >= n; });
        ASSERT_TRUE(reached) << "only " << listener.done << " of " << n << " buffers completed";
    }
    FakeClock clock;
};

// Frame count n at 44100 Hz in nanoseconds, as the device computes it.
uint64_t at(uint64_t frames)
{
    return frames / 44100 * 1000000000ull + frames % 44100 * 1000000000ull / 44100;
}

TEST_F(SilentDeviceTest, CompletesOnItsOwnThreadAtEachBuffersPlayTimeWithoutDrift)
{
    static char block[4][2048];
    listener.requeue = true;
    listener.requeuelimit = 40;
    // Every wake-up 3 ms late: a device that waited "one buffer after the
    // last completion" would drift by 3 ms per buffer.
    clock.held = true;
    start(3000000);
    uint64_t t0 = clock.now;
    // Four buffers in circulation from the start, as the driver keeps them:
    // the queue never runs dry, so the time line never restarts.
    queue(&hdr[0], block[0], 512);  // 128 frames, like the driver's first buffers
    for (int i = 1; i < 4; i++)
        queue(&hdr[i], block[i], 2048);
    {
        std::lock_guard<std::mutex> guard(clock.lock);
        clock.held = false;
        clock.released.notify_all();
    }
    waitdone(44);

    std::vector<WAVEHDR*> done = doneheaders();
    std::lock_guard<std::mutex> guard(clock.lock);
    ASSERT_GE(clock.deadlines.size(), 44u);
    ASSERT_GE(done.size(), 44u);
    uint64_t frames = 0;
    for (size_t k = 0; k < 44; k++) {
        frames += done[k] == &hdr[0] ? 128 : 512;
        EXPECT_EQ(clock.deadlines[k], t0 + at(frames)) << "buffer " << k;
    }
    for (const Message& m : listener.messages)
        if (m.message == WOM_DONE) {
            EXPECT_NE(m.thread, std::this_thread::get_id());
        }
}

// A device whose clock never waits completes a buffer the moment it is
// queued, unless it is paused: the driver queues its whole ring paused.
TEST_F(SilentDeviceTest, PausedDeviceQueuesTheWholeRingBeforeTheFirstDoneMessage)
{
    static char block[4][512];
    start(0);
    ASSERT_EQ(waveOutPause(handle), (MMRESULT)MMSYSERR_NOERROR);
    for (int i = 0; i < 4; i++)
        queue(&hdr[i], block[i], 512);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(doneheaders().empty());
    EXPECT_EQ(fakenow(&clock), 1000000000ull) << "the device's clock moved while it was paused";
    ASSERT_EQ(waveOutRestart(handle), (MMRESULT)MMSYSERR_NOERROR);
    waitdone(4);
    EXPECT_EQ(doneheaders(), (std::vector<WAVEHDR*>{&hdr[0], &hdr[1], &hdr[2], &hdr[3]}));
}

// What is not heard yet, while the device thread plays the head: the
// buffers waiting behind it, and of the head what its time has not come
// for. The queue stops counting the head only as the device starts to
// count it, so no reading skips it (the show's clock ahead of the sound).
TEST_F(SilentDeviceTest, UnheardCountsTheQueueAndWhatThePlayingBufferHasLeft)
{
    static char block[3][2048];
    clock.held = true;  // the device thread stays inside the head's play
    start(0);
    for (int i = 0; i < 3; i++)
        queue(&hdr[i], block[i], 2048);
    // While the device thread takes the head, the head's frames may count
    // twice for a moment (the device's time line has them, the queue not yet
    // told), never not at all.
    uint64_t unheard = waveout_unheardframes(handle);
    EXPECT_TRUE(unheard == 3u * 512 || unheard == 4u * 512) << unheard << " before or while the head starts";
    {
        std::unique_lock<std::mutex> lk(clock.lock);
        ASSERT_TRUE(clock.released.wait_for(lk, std::chrono::seconds(10), [&] { return clock.asleep > 0; }));
    }
    // The head is handed on and its time has not moved: each frame once.
    EXPECT_EQ(waveout_unheardframes(handle), 3u * 512) << "once the head plays";
    {
        std::lock_guard<std::mutex> guard(clock.lock);
        clock.now += at(441);
    }
    // The head's time line began before its sleep: 441 of its frames (10 ms) are
    // heard by now.
    EXPECT_EQ(waveout_unheardframes(handle), 3u * 512 - 441);
    {
        std::lock_guard<std::mutex> guard(clock.lock);
        clock.held = false;
        clock.released.notify_all();
    }
    waitdone(3);
    std::lock_guard<std::mutex> guard(clock.lock);
    clock.now = clock.deadlines.back();
}

TEST_F(SilentDeviceTest, TimeLineRestartsWhenTheQueueRanDry)
{
    static char block[2][2048];
    start(0);
    queue(&hdr[0], block[0], 2048);
    waitdone(1);
    {
        std::lock_guard<std::mutex> guard(clock.lock);
        clock.now += 5000000000ull;  // five seconds without a buffer
    }
    uint64_t resumed = fakenow(&clock);
    queue(&hdr[1], block[1], 2048);
    waitdone(2);
    std::lock_guard<std::mutex> guard(clock.lock);
    ASSERT_EQ(clock.deadlines.size(), 2u);
    // Not a burst to catch up the five seconds: one buffer after the restart.
    EXPECT_EQ(clock.deadlines[1], resumed + at(512));
}

// The silent device's own time line, driven directly through its device
// functions on this thread: buffers that follow a reset start a new time
// line from the moment they are played, not the one the reset dropped.
TEST(SilentTimeLineTest, ResetStartsANewTimeLine)
{
    FakeClock clock;
    waveout_clock wc = {fakenow, fakesleep, &clock};
    waveout_silent_setclock(&wc);
    void* state = nullptr;
    CaptureOutput([&] { state = waveout_silent_ops.open(nullptr, &kStereo16); });
    waveout_silent_setclock(nullptr);
    ASSERT_NE(state, nullptr);

    uint64_t t0 = clock.now;
    waveout_silent_ops.play(state, nullptr, 2048, true);
    waveout_silent_ops.play(state, nullptr, 2048, false);
    // A queue that never ran dry keeps the time line.
    ASSERT_EQ(clock.deadlines, (std::vector<uint64_t>{t0 + at(512), t0 + at(1024)}));

    // 100 ms pass (less than the lag that restarts by itself), then a reset.
    clock.now += 100000000ull;
    uint64_t t1 = clock.now;
    waveout_silent_ops.reset(state);
    waveout_silent_ops.play(state, nullptr, 2048, false);
    waveout_silent_ops.play(state, nullptr, 2048, false);
    // Without the restart these would lie in the past and complete at once.
    EXPECT_EQ(clock.deadlines[2], t1 + at(512));
    EXPECT_EQ(clock.deadlines[3], t1 + at(1024));
    waveout_silent_ops.close(state);
}

}  // namespace

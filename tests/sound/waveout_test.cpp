// The wave-out service: queue order, flags, messages, errors, re-entrant
// callbacks, reset and close, the silent device's pacing, and the ALSA
// device's done messages at play-out over a scripted PCM.

#include "platform/waveout.h"
#include "platform/waveout_device.h"
#include "sound/coresound.h"
#include "tests/sound/soundtest.h"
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

namespace {

const WAVEFORMATEX kStereo16 = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};

struct Message {
    unsigned message;
    WAVEHDR* header;
    uint32_t flags;
    std::thread::id thread;
};

// What the callback saw, and what it does with done buffers.
struct Listener {
    std::mutex lock;
    std::vector<Message> messages;
    bool requeue = false;
    int requeuelimit = 1 << 30;  // done messages after which requeueing stops
    int done = 0;
    std::condition_variable changed;
};

void listen(HWAVEOUT handle, unsigned message, uintptr_t instance, uintptr_t p1, uintptr_t)
{
    Listener* l = (Listener*)instance;
    WAVEHDR* hdr = (WAVEHDR*)p1;
    bool requeue;
    {
        std::lock_guard<std::mutex> guard(l->lock);
        l->messages.push_back({message, hdr, hdr ? hdr->flags : 0, std::this_thread::get_id()});
        if (message == WOM_DONE)
            l->done++;
        requeue = message == WOM_DONE && l->requeue && l->done <= l->requeuelimit;
    }
    if (requeue) {
        // The calls the driver's refill makes from inside the callback.
        EXPECT_EQ(waveOutUnprepareHeader(handle, hdr, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutPrepareHeader(handle, hdr, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutWrite(handle, hdr, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    }
    std::lock_guard<std::mutex> guard(l->lock);
    l->changed.notify_all();
}

class WaveOutTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (handle) {
            waveOutReset(handle);
            EXPECT_EQ(waveOutClose(handle), (MMRESULT)MMSYSERR_NOERROR);
        }
        waveout_setdevice(WAVEOUT_DEVICE_AUTO);
        waveout_silent_setclock(nullptr);
        waveout_alsa_setpcm(nullptr);
        EXPECT_EQ(waveout_openhandles(), 0);
    }
    MMRESULT open(int device, const WAVEFORMATEX& format = kStereo16)
    {
        waveout_setdevice(device);
        MMRESULT r;
        CaptureOutput([&] {
            r = waveOutOpen(&handle, WAVE_MAPPER, &format, (uintptr_t)listen, (uintptr_t)&listener,
                            CALLBACK_FUNCTION);
        });
        return r;
    }
    void queue(WAVEHDR* hdr, char* data, unsigned bytes)
    {
        *hdr = WAVEHDR();
        hdr->data = data;
        hdr->bufferlength = bytes;
        ASSERT_EQ(waveOutPrepareHeader(handle, hdr, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(handle, hdr, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    }
    std::vector<WAVEHDR*> doneheaders()
    {
        std::lock_guard<std::mutex> guard(listener.lock);
        std::vector<WAVEHDR*> v;
        for (const Message& m : listener.messages)
            if (m.message == WOM_DONE)
                v.push_back(m.header);
        return v;
    }
    HWAVEOUT handle = nullptr;
    Listener listener;
    char data[4][64] = {};
    WAVEHDR hdr[4];
};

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

TEST_F(WaveOutTest, DefaultDeviceFallsBackToSilentWithOneLineAndNoAlsaChatter)
{
    // A PCM that no machine has: the alsa device fails to open wherever
    // this runs, the way it does on a machine without a sound card.
    waveout_alsa_setpcm("oskav_no_such_pcm");
    testing::internal::CaptureStderr();
    waveout_setdevice(WAVEOUT_DEVICE_ALSA);
    HWAVEOUT probe = nullptr;
    EXPECT_NE(waveOutOpen(&probe, WAVE_MAPPER, &kStereo16, (uintptr_t)listen, (uintptr_t)&listener,
                          CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(probe, nullptr);
    waveout_setdevice(WAVEOUT_DEVICE_AUTO);
    std::string out = CaptureOutput([&] {
        EXPECT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &kStereo16, (uintptr_t)listen, (uintptr_t)&listener,
                              CALLBACK_FUNCTION),
                  (MMRESULT)MMSYSERR_NOERROR);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out, "AUDIO: no sound device, playing without sound\n");
    EXPECT_EQ(waveout_openeddevice(), WAVEOUT_DEVICE_SILENT);
}

// The alsa device writes into ALSA's file plugin, which stores every frame
// that ALSA is given: the bytes of each buffer, whole frames only, in queue
// order, in 8-bit and 16-bit formats, with done messages from the device
// thread.
TEST_F(WaveOutTest, AlsaDeviceHandsEachBufferToAlsaInQueueOrder)
{
    const WAVEFORMATEX formats[] = {
        kStereo16,
        {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0},
        {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0},
    };
    for (const WAVEFORMATEX& format : formats) {
        SCOPED_TRACE(testing::Message()
                     << format.channels << " channels, " << format.bitspersample << " bits");
        testutil::TempDir dir;
        std::string raw = dir.file("out.raw");
        waveout_alsa_setpcm(("file:'" + raw + "',raw").c_str());
        testing::internal::CaptureStderr();
        MMRESULT opened = open(WAVEOUT_DEVICE_ALSA, format);
        std::string chatter = testing::internal::GetCapturedStderr();
        if (opened != MMSYSERR_NOERROR)
            GTEST_SKIP() << "ALSA's file plugin is not available";
        EXPECT_EQ(chatter, "");
        EXPECT_EQ(waveout_openeddevice(), WAVEOUT_DEVICE_ALSA);

        for (int i = 0; i < 4; i++)
            for (int b = 0; b < 64; b++)
                data[i][b] = (char)(i * 64 + b);
        std::string expected;
        const int order[] = {3, 1, 0, 2};
        for (int i : order) {
            // 63 bytes: the last partial frame of a 16-bit buffer is not played.
            queue(&hdr[i], data[i], 63);
            expected.append(data[i], 63 - 63 % format.blockalign);
        }
        {
            std::unique_lock<std::mutex> lk(listener.lock);
            ASSERT_TRUE(
                listener.changed.wait_for(lk, std::chrono::seconds(10), [&] { return listener.done >= 4; }));
        }
        EXPECT_EQ(doneheaders(), (std::vector<WAVEHDR*>{&hdr[3], &hdr[1], &hdr[0], &hdr[2]}));
        for (const Message& m : listener.messages) {
            if (m.message == WOM_DONE) {
                EXPECT_NE(m.thread, std::this_thread::get_id());
            }
        }
        EXPECT_EQ(waveOutClose(handle), (MMRESULT)MMSYSERR_NOERROR);
        handle = nullptr;
        // The plugin may round the stream up with silence; what it wrote
        // first is what was queued.
        std::string written = testutil::ReadFile(raw);
        ASSERT_GE(written.size(), expected.size());
        EXPECT_EQ(written.substr(0, expected.size()), expected);
        std::lock_guard<std::mutex> guard(listener.lock);
        listener.messages.clear();
        listener.done = 0;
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

// The ALSA device's write of one buffer over a scripted PCM: each write
// takes the scripted number of frames (all that are asked when the script
// has run out) or fails with the scripted error.
struct ScriptedPcm {
    std::vector<long> writes;
    int recoverresult = 0;
    size_t next = 0;
    std::string taken;
    std::vector<int> recovered;
    unsigned blockalign = 4;
};

long scriptedwrite(void* pcm, const void* data, unsigned long frames)
{
    ScriptedPcm* p = (ScriptedPcm*)pcm;
    long n = p->next < p->writes.size() ? p->writes[p->next++] : (long)frames;
    if (n > (long)frames)
        n = (long)frames;
    if (n > 0)
        p->taken.append((const char*)data, (size_t)n * p->blockalign);
    return n;
}

int scriptedrecover(void* pcm, int error)
{
    ScriptedPcm* p = (ScriptedPcm*)pcm;
    p->recovered.push_back(error);
    return p->recoverresult;
}

TEST(AlsaWriteTest, UnderrunsAndSuspendsAreRecoveredAndTheRestOfTheBufferFollows)
{
    struct Case {
        const char* name;
        std::vector<long> writes;
        int recoverresult;
        unsigned long dropped;       // frames of 64 not written
        std::vector<int> recovered;  // errors handed to recover
    } cases[] = {
        {"all at once", {}, 0, 0, {}},
        {"in pieces", {10, 20, 30}, 0, 0, {}},
        {"underrun mid-buffer", {20, -EPIPE}, 0, 0, {-EPIPE}},
        {"suspend, then underrun", {-ESTRPIPE, 5, -EPIPE}, 0, 0, {-ESTRPIPE, -EPIPE}},
        {"busy", {-EAGAIN, 0, 40}, 0, 0, {}},
        {"lost device", {10, -ENODEV}, -ENODEV, 54, {-ENODEV}},
        {"takes nothing, ever", std::vector<long>(100, 0), 0, 64, {}},
        {"underruns, ever", std::vector<long>(100, -EPIPE), 0, 64, std::vector<int>(8, -EPIPE)},
    };
    std::string data;
    for (int i = 0; i < 64 * 4; i++)
        data.push_back((char)(i * 13));
    const waveout_pcmio io = {scriptedwrite, scriptedrecover, nullptr, nullptr, nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPcm pcm;
        pcm.writes = c.writes;
        pcm.recoverresult = c.recoverresult;
        EXPECT_EQ(waveout_pcm_writeall(&io, &pcm, data.data(), 64, 4), c.dropped);
        EXPECT_EQ(pcm.recovered, c.recovered);
        // Every frame taken once, in order, nothing after a give-up.
        EXPECT_EQ(pcm.taken, data.substr(0, (64 - c.dropped) * 4));
    }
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

// A PCM whose play-out the test moves by hand: it takes every frame it is
// given, and reports as played what the test has let through. `heard`
// frames have been heard; `taken` (at least heard) have left the ring for
// what lies beyond it (a sound server). An underrun can be scripted for the
// next query, and the device can be lost.
struct FakePcm {
    std::mutex lock;
    std::condition_variable queried;
    uint64_t written = 0;  // since the last drop or recovery
    uint64_t heard = 0;
    uint64_t taken = 0;
    bool running = false;
    bool underrun = false;
    bool lost = false;
    int queries = 0;
    int starts = 0;
    int drops = 0;
    std::vector<int> recovered;
    std::string bytes;  // everything written, in order
    unsigned blockalign = 4;
};

long fakewrite(void* pcm, const void* data, unsigned long frames)
{
    FakePcm* p = (FakePcm*)pcm;
    std::lock_guard<std::mutex> guard(p->lock);
    if (p->lost)
        return -ENODEV;
    p->bytes.append((const char*)data, frames * p->blockalign);
    p->written += frames;
    return (long)frames;
}

int fakerecover(void* pcm, int error)
{
    FakePcm* p = (FakePcm*)pcm;
    std::lock_guard<std::mutex> guard(p->lock);
    p->recovered.push_back(error);
    if (p->lost)
        return error;
    p->written = p->heard = p->taken = 0;
    p->running = false;
    return 0;
}

int fakeavaildelay(void* pcm, long* inring, long* delay)
{
    FakePcm* p = (FakePcm*)pcm;
    std::lock_guard<std::mutex> guard(p->lock);
    p->queries++;
    p->queried.notify_all();
    if (p->lost)
        return -ENODEV;
    if (p->underrun) {
        p->underrun = false;
        p->running = false;
        return -EPIPE;
    }
    uint64_t taken = std::max(p->taken, p->heard);
    *inring = (long)(p->written - std::min(taken, p->written));
    *delay = (long)(p->written - std::min(p->heard, p->written));
    return 0;
}

int fakestart(void* pcm)
{
    FakePcm* p = (FakePcm*)pcm;
    std::lock_guard<std::mutex> guard(p->lock);
    if (!p->running && p->written > p->heard) {
        p->running = true;
        p->starts++;
    }
    return 0;
}

int fakedrop(void* pcm)
{
    FakePcm* p = (FakePcm*)pcm;
    std::lock_guard<std::mutex> guard(p->lock);
    p->drops++;
    p->written = p->heard = p->taken = 0;
    p->running = false;
    return p->lost ? -ENODEV : 0;
}

const waveout_pcmio kFakeIo = {fakewrite, fakerecover, fakeavaildelay, fakestart, fakedrop};

// "a512 b512": the runs of equal bytes, for readable comparisons.
std::string runs(const std::string& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t j = i;
        while (j < bytes.size() && bytes[j] == bytes[i])
            j++;
        out += (out.empty() ? "" : " ") + std::string(1, bytes[i]) + std::to_string(j - i);
        i = j;
    }
    return out;
}

class FakeAlsaTest : public WaveOutTest {
protected:
    void TearDown() override
    {
        WaveOutTest::TearDown();
        waveout_alsa_setfakepcm(nullptr, nullptr, 0);
    }
    void start(uint64_t room)
    {
        waveout_alsa_setfakepcm(&kFakeIo, &pcm, room);
        ASSERT_EQ(open(WAVEOUT_DEVICE_ALSA), (MMRESULT)MMSYSERR_NOERROR);
        ASSERT_EQ(waveout_openeddevice(), WAVEOUT_DEVICE_ALSA);
    }
    // Lets the PCM play up to `heard` frames, then waits until the device
    // thread has asked twice more: the first of those saw the new count, so
    // every done message it allows has been sent before the second. The
    // device thread asks only while a written buffer waits, so each test
    // keeps one queued that is never heard.
    void hear(uint64_t heard, uint64_t taken = 0)
    {
        std::unique_lock<std::mutex> lk(pcm.lock);
        pcm.heard = heard;
        pcm.taken = taken;
        int target = pcm.queries + 2;
        ASSERT_TRUE(
            pcm.queried.wait_for(lk, std::chrono::seconds(10), [&] { return pcm.queries >= target; }));
    }
    // Waits until the PCM holds `frames` frames.
    void waitwritten(uint64_t frames)
    {
        for (int i = 0; i < 10000; i++) {
            {
                std::lock_guard<std::mutex> guard(pcm.lock);
                if (pcm.written >= frames)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the device never wrote " << frames << " frames";
    }
    int done()
    {
        std::lock_guard<std::mutex> guard(listener.lock);
        return listener.done;
    }
    FakePcm pcm;
    char block[9][512] = {};  // 128 frames each
    WAVEHDR extra[6];
};

// A buffer is done when its last frame has been heard, not when ALSA has
// taken it: with five buffers of 128 frames written at once, the done
// messages follow the heard count exactly.
TEST_F(FakeAlsaTest, DoneMessagesWaitUntilTheBufferHasPlayed)
{
    start(4096);
    for (int i = 0; i < 5; i++) {
        memset(block[i], 'a' + i, sizeof block[i]);
        queue(i < 4 ? &hdr[i] : &extra[0], block[i], 512);
    }
    waitwritten(640);
    struct Step {
        uint64_t heard;
        int done;
    } steps[] = {{0, 0}, {127, 0}, {128, 1}, {300, 2}, {383, 2}, {384, 3}, {512, 4}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.heard << " frames heard");
        hear(step.heard);
        EXPECT_EQ(done(), step.done);
    }
    EXPECT_EQ(doneheaders(), (std::vector<WAVEHDR*>{&hdr[0], &hdr[1], &hdr[2], &hdr[3]}));
    std::lock_guard<std::mutex> guard(pcm.lock);
    // All were with ALSA before the first was heard, in queue order, and
    // the stream was started once it held them.
    EXPECT_EQ(runs(pcm.bytes), "a512 b512 c512 d512 e512");
    EXPECT_EQ(pcm.starts, 1);
    for (const Message& m : listener.messages)
        if (m.message == WOM_DONE) {
            EXPECT_EQ(m.flags, (uint32_t)(WHDR_PREPARED | WHDR_DONE));
            EXPECT_NE(m.thread, std::this_thread::get_id());
        }
}

// Latency beyond ALSA's ring (a sound server) holds a buffer back by at
// most 10 ms (441 frames at 44.1 kHz) and by no more than the ring still
// holds; waiting for all of it would let the ring run dry, since the
// program refills only on done messages.
TEST_F(FakeAlsaTest, LatencyBeyondTheRingHoldsBuffersBackOnlyWhileTheRingHoldsEnough)
{
    start(4096);
    for (int i = 0; i < 9; i++)
        queue(i < 4 ? &hdr[i] : &extra[i - 4], block[i], 512);
    waitwritten(1152);
    struct Step {
        uint64_t heard, taken;
        int done;
    } steps[] = {
        {0, 0, 0},     {0, 568, 0},  // 127 frames past the allowance
        {0, 569, 1},                 // 128: the first buffer is done though not heard
        {200, 569, 1},               // heard but within the allowance: no change
        {256, 569, 2},               // heard counts when it is further
        {0, 1024, 7},                // 128 frames left in the ring: only 128 beyond it count
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.heard << " heard, " << step.taken << " taken");
        hear(step.heard, step.taken);
        EXPECT_EQ(done(), step.done);
    }
}

// Done messages keep queue order across an underrun (everything ALSA held
// has played out) and a reset (the rest comes back on the resetting
// thread), and buffers wait for the ring's room: here three buffers.
TEST_F(FakeAlsaTest, OrderHoldsThroughAnUnderrunAndAReset)
{
    start(384);
    WAVEHDR* all[9] = {&hdr[0],   &hdr[1],   &hdr[2],   &hdr[3],  &extra[0],
                       &extra[1], &extra[2], &extra[3], &extra[4]};
    for (int i = 0; i < 9; i++)
        memset(block[i], 'A' + i, sizeof block[i]);
    for (int i = 0; i < 4; i++)
        queue(all[i], block[i], 512);
    waitwritten(384);
    hear(0);
    {
        std::lock_guard<std::mutex> guard(pcm.lock);
        EXPECT_EQ(pcm.written, 384u) << "the fourth buffer does not fit the ring yet";
    }
    hear(128);
    EXPECT_EQ(done(), 1);
    waitwritten(512);  // the fourth went in when the first left

    {
        std::lock_guard<std::mutex> guard(pcm.lock);
        pcm.underrun = true;
    }
    {
        std::unique_lock<std::mutex> lk(listener.lock);
        ASSERT_TRUE(
            listener.changed.wait_for(lk, std::chrono::seconds(10), [&] { return listener.done >= 4; }));
    }
    {
        std::lock_guard<std::mutex> guard(pcm.lock);
        EXPECT_EQ(pcm.recovered, (std::vector<int>{-EPIPE}));
    }

    // After the underrun the stream starts again from what follows; the
    // reset returns what ALSA holds and what waits for room.
    for (int i = 4; i < 8; i++)
        queue(all[i], block[i], 512);
    waitwritten(384);
    hear(0);
    EXPECT_EQ(done(), 4);
    EXPECT_EQ(waveOutReset(handle), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(done(), 8);
    queue(all[8], block[8], 512);
    queue(&extra[5], block[8], 512);  // never heard
    waitwritten(256);
    hear(128);
    EXPECT_EQ(done(), 9);

    EXPECT_EQ(doneheaders(), std::vector<WAVEHDR*>(all, all + 9));
    std::lock_guard<std::mutex> guard(listener.lock);
    std::lock_guard<std::mutex> pcmguard(pcm.lock);
    // The reset's four on this thread, the rest on the device thread.
    int k = 0;
    for (const Message& m : listener.messages) {
        if (m.message != WOM_DONE)
            continue;
        EXPECT_EQ(m.thread == std::this_thread::get_id(), k >= 4 && k < 8) << "buffer " << k;
        k++;
    }
    EXPECT_EQ(pcm.drops, 1);
    EXPECT_EQ(pcm.starts, 3);
    // The eighth buffer never reached ALSA: the reset took it from the queue.
    EXPECT_EQ(runs(pcm.bytes), "A512 B512 C512 D512 E512 F512 G512 I1024");
}

// A device that is gone takes nothing and cannot be recovered: buffers
// still complete, in order, at the pace of sound (four of 10 ms here).
TEST_F(FakeAlsaTest, LostDeviceStillCompletesAtThePaceOfSound)
{
    pcm.lost = true;
    start(4096);
    static char ten[4][441 * 4];
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; i++)
        queue(&hdr[i], ten[i], sizeof ten[i]);
    {
        std::unique_lock<std::mutex> lk(listener.lock);
        ASSERT_TRUE(
            listener.changed.wait_for(lk, std::chrono::seconds(10), [&] { return listener.done >= 4; }));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(39));
    EXPECT_EQ(doneheaders(), (std::vector<WAVEHDR*>{&hdr[0], &hdr[1], &hdr[2], &hdr[3]}));
}

// The sound driver on the ALSA device: the music's play position, which
// times the picture, leads what has been heard by three to four buffers of
// 512 frames, wherever play-out stands. (Had done messages come when ALSA
// took the buffers, the driver would mix ahead as fast as ALSA accepts.)
TEST_F(FakeAlsaTest, MusicPositionLeadsWhatIsHeardByTheDriversBuffersOnly)
{
    waveout_alsa_setfakepcm(&kFakeIo, &pcm, 3072);
    waveout_setdevice(WAVEOUT_DEVICE_ALSA);
    CaptureOutput([] { Soundsystem_Init(44100, 16, 2); });
    ASSERT_EQ(waveout_openeddevice(), WAVEOUT_DEVICE_ALSA);
    s_sound music;
    soundtest::MakeSound(&music, 2, 16, std::vector<int>(2 * 65536, 1000));
    Soundsystem_PlayMusic(&music, 0);

    // The driver's first four buffers carry 128 frames each and no music.
    const int64_t priming = 4 * 128;
    for (uint64_t heard = 0; heard <= 8192; heard += 192) {
        hear(heard);
        int64_t lead = Soundsystem_GetSoundOffset(music) - ((int64_t)heard - priming);
        SCOPED_TRACE(testing::Message() << heard << " frames heard, lead " << lead);
        if (heard >= 2048) {
            EXPECT_GE(lead, 3 * 512);
            EXPECT_LE(lead, 4 * 512);
        }
    }
    CaptureOutput([] { Soundsystem_CloseAudio(); });
    Soundsystem_DeleteSound(&music);
    EXPECT_EQ(waveout_openhandles(), 0);
}

}  // namespace

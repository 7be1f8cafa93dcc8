// The ALSA device (Linux): the fall-back to the silent device without ALSA's
// chatter, buffers handed to ALSA in queue order, recovery of the PCM, and
// done messages at play-out over a scripted PCM.

#include "platform/waveout.h"
#include "platform/waveout_device.h"
#include "sound/audiodriver_win32.h"
#include "sound/coresound.h"
#include "tests/sound/soundtest.h"
#include "tests/sound/waveout_fixture.h"
#include "tests/testutil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

using soundtest::CaptureOutput;
using namespace waveouttest;

namespace {

class AlsaDeviceTest : public WaveOutTest {
protected:
    void TearDown() override
    {
        WaveOutTest::TearDown();
        waveout_alsa_setpcm(nullptr);
    }
};

TEST_F(AlsaDeviceTest, DefaultDeviceFallsBackToSilentWithOneLineAndNoAlsaChatter)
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
TEST_F(AlsaDeviceTest, HandsEachBufferToAlsaInQueueOrder)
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
// A PCM whose play-out the test moves by hand: it takes every frame it is
// given, and reports as played what the test has let through. `heard`
// frames have been heard; `taken` (at least heard) have left the ring for
// what lies beyond it (a sound server). An underrun can be scripted for the
// next query, and the device can be lost. Or it plays by itself: `step`
// frames at each query while it runs, and it can be made to fail (fault).
enum Fault {
    kNoFault,
    kUnderrun,        // ran dry: writes and queries fail with -EPIPE
    kServerUnderrun,  // ran dry: writes are taken but dropped, queries fail with -EPIPE
    kQueryFails,      // stalls, and queries fail with -EIO, until prepared again
};

struct FakePcm {
    std::mutex lock;
    std::condition_variable queried;
    uint64_t written = 0;  // since the last drop or recovery
    uint64_t heard = 0;
    uint64_t taken = 0;
    uint64_t before = 0;  // heard before the last drop or recovery
    bool running = false;
    bool underrun = false;
    bool lost = false;
    unsigned step = 0;
    bool autostart = false;  // runs once given frames, without a start
    Fault fault = kNoFault;
    int queries = 0;
    int starts = 0;
    int drops = 0;
    std::vector<int> recovered;
    std::string bytes;  // everything written, in order
    unsigned blockalign = 4;

    // Prepared again: what it held and had not played is gone. Lock held.
    void prepare()
    {
        before += heard;
        written = heard = taken = 0;
        running = false;
        fault = kNoFault;
    }
};

long fakewrite(void* pcm, const void* data, unsigned long frames)
{
    FakePcm* p = (FakePcm*)pcm;
    std::lock_guard<std::mutex> guard(p->lock);
    if (p->lost)
        return -ENODEV;
    if (p->fault == kUnderrun)
        return -EPIPE;
    if (p->fault == kServerUnderrun)
        return (long)frames;
    p->bytes.append((const char*)data, frames * p->blockalign);
    p->written += frames;
    p->running = p->running || p->autostart;
    return (long)frames;
}

int fakerecover(void* pcm, int error)
{
    FakePcm* p = (FakePcm*)pcm;
    std::lock_guard<std::mutex> guard(p->lock);
    p->recovered.push_back(error);
    if (p->lost)
        return error;
    p->prepare();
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
    if (p->fault != kNoFault)
        return p->fault == kQueryFails ? -EIO : -EPIPE;
    if (p->running)
        p->heard += std::min((uint64_t)p->step, p->written - p->heard);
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
    p->prepare();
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

// What is not heard: the buffers not yet handed to ALSA, and ALSA's whole
// delay, though buffers complete with no more than 10 ms of what lies
// beyond the ring counted.
TEST_F(FakeAlsaTest, UnheardIsAlsasWholeDelayAndTheBuffersNotHandedOver)
{
    start(384);
    for (int i = 0; i < 5; i++)
        queue(i < 4 ? &hdr[i] : &extra[0], block[i], 512);
    waitwritten(384);
    hear(0);
    EXPECT_EQ(waveout_unheardframes(handle), 640u) << "three buffers at ALSA, two waiting for room";

    // The ring has passed everything on to the server, which has played
    // 100 frames: three buffers are done, the other two go to ALSA.
    hear(100, 384);
    waitwritten(640);
    hear(100, 384);
    EXPECT_EQ(done(), 3);
    EXPECT_EQ(waveout_unheardframes(handle), 540u);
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
    hear(128);         // and the device has seen the PCM take it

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

// A device that is gone (-ENODEV from every call) takes nothing and
// cannot be recovered: one line says so, and buffers still complete, in
// order, at the pace of sound (four of 10 ms here).
TEST_F(FakeAlsaTest, LostDeviceStillCompletesAtThePaceOfSound)
{
    pcm.lost = true;
    start(4096);
    static char ten[4][441 * 4];
    auto begin = std::chrono::steady_clock::now();
    std::string out = CaptureOutput([&] {
        for (int i = 0; i < 4; i++)
            queue(&hdr[i], ten[i], sizeof ten[i]);
        std::unique_lock<std::mutex> lk(listener.lock);
        ASSERT_TRUE(
            listener.changed.wait_for(lk, std::chrono::seconds(10), [&] { return listener.done >= 4; }));
    });
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(39));
    EXPECT_EQ(doneheaders(), (std::vector<WAVEHDR*>{&hdr[0], &hdr[1], &hdr[2], &hdr[3]}));
    EXPECT_EQ(out,
              "AUDIO: the ALSA device stopped playing (No such device), the show plays on without sound\n");
    EXPECT_EQ(waveout_underruns(handle), 0u);
}

// The driver's refill over a PCM that plays by itself: each done buffer is
// queued again at once, and the PCM fails once along the way. Done
// messages must never run ahead of what the PCM has played.
struct Player {
    FakePcm* pcm;
    Fault fault;
    std::mutex lock;
    std::condition_variable changed;
    int done = 0;
    bool stopping = false;   // nothing is queued again
    bool resetting = false;  // done messages return buffers unplayed
    uint64_t ahead = 0;      // the most frames done beyond those heard
    char blocks[4][512] = {};
    WAVEHDR headers[4];
};

const int kFaultAt = 8;  // done messages before the fault
const int kPlayed = 40;  // done messages the test waits for

void playon(HWAVEOUT handle, unsigned message, uintptr_t instance, uintptr_t p1, uintptr_t)
{
    Player* p = (Player*)instance;
    if (message != WOM_DONE)
        return;
    WAVEHDR* hdr = (WAVEHDR*)p1;
    std::unique_lock<std::mutex> lk(p->lock);
    int done = ++p->done;
    {
        std::lock_guard<std::mutex> guard(p->pcm->lock);
        uint64_t heard = p->pcm->before + p->pcm->heard;
        if (!p->resetting && (uint64_t)done * 128 > heard)
            p->ahead = std::max(p->ahead, (uint64_t)done * 128 - heard);
        if (done == kFaultAt) {
            // An underrun runs the PCM dry first: all it held was heard.
            if (p->fault != kQueryFails)
                p->pcm->heard = p->pcm->written;
            p->pcm->running = false;
            p->pcm->fault = p->fault;
        }
    }
    bool requeue = !p->stopping;
    p->changed.notify_all();
    lk.unlock();
    if (requeue) {
        waveOutUnprepareHeader(handle, hdr, sizeof(WAVEHDR));
        waveOutPrepareHeader(handle, hdr, sizeof(WAVEHDR));
        waveOutWrite(handle, hdr, sizeof(WAVEHDR));
    }
}

// An underrun (the PCM failing writes and queries with -EPIPE, or taking
// writes and dropping them until it is asked), a query failing with -EIO
// until the stream is prepared again, and a PCM that never starts by
// itself: each time the stream is recovered once, plays on, and the play
// position holds its place (what the PCM dropped plays as silence).
TEST_F(FakeAlsaTest, PlaysOnThroughUnderrunsAndFailedQueries)
{
    struct Case {
        const char* name;
        Fault fault;
        bool autostart;
    } cases[] = {
        {"underrun", kUnderrun, true},
        {"underrun at a sound server", kServerUnderrun, true},
        {"query fails", kQueryFails, true},
        {"underrun, no start by itself", kUnderrun, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePcm fake;
        fake.step = 64;
        fake.autostart = c.autostart;
        Player player;
        player.pcm = &fake;
        player.fault = c.fault;
        waveout_alsa_setfakepcm(&kFakeIo, &fake, 3072);
        waveout_setdevice(WAVEOUT_DEVICE_ALSA);
        std::string out = CaptureOutput([&] {
            ASSERT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &kStereo16, (uintptr_t)playon, (uintptr_t)&player,
                                  CALLBACK_FUNCTION),
                      (MMRESULT)MMSYSERR_NOERROR);
            waveOutPause(handle);
            for (int i = 0; i < 4; i++) {
                player.headers[i] = WAVEHDR();
                player.headers[i].data = player.blocks[i];
                player.headers[i].bufferlength = 512;
                waveOutPrepareHeader(handle, &player.headers[i], sizeof(WAVEHDR));
                waveOutWrite(handle, &player.headers[i], sizeof(WAVEHDR));
            }
            waveOutRestart(handle);
            std::unique_lock<std::mutex> lk(player.lock);
            EXPECT_TRUE(
                player.changed.wait_for(lk, std::chrono::seconds(10), [&] { return player.done >= kPlayed; }))
                << "the device stopped after " << player.done << " buffers";
        });
        // Counted while it still plays: a stream left to run out runs dry.
        EXPECT_EQ(waveout_underruns(handle), 1u);
        EXPECT_EQ(out, "") << "the device gave up";
        {
            std::lock_guard<std::mutex> guard(player.lock);
            EXPECT_EQ(player.ahead, 0u) << "done messages ran ahead of what was heard";
            player.stopping = player.resetting = true;
        }
        EXPECT_EQ(waveOutReset(handle), (MMRESULT)MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutClose(handle), (MMRESULT)MMSYSERR_NOERROR);
        handle = nullptr;
    }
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
    // The driver passes on the device's count of underruns, and keeps it
    // once the device is closed.
    EXPECT_EQ(audiodriver_underruns(), 0u);
    {
        std::lock_guard<std::mutex> guard(pcm.lock);
        pcm.underrun = true;
    }
    hear(0);
    EXPECT_EQ(audiodriver_underruns(), 1u);
    CaptureOutput([] { Soundsystem_CloseAudio(); });
    EXPECT_EQ(audiodriver_underruns(), 1u);
    Soundsystem_DeleteSound(&music);
    EXPECT_EQ(waveout_openhandles(), 0);
}

// ---------------------------------------------------------------- through a sound server

// A private PulseAudio server playing into a null sink, and a recording of
// that sink's monitor (parec) into a file, both ended by their process ids.
// ALSA reaches the server through the pulse plugin's "pulse" PCM.
class PulseServer {
public:
    ~PulseServer()
    {
        stop(recorder);
        stop(server);
        unsetenv("PULSE_SERVER");
    }
    // Empty, or why the machine cannot run the server.
    std::string missing()
    {
        for (const char* tool : {"pulseaudio", "parec"})
            if (testutil::RunCommand(std::string("command -v ") + tool, nullptr) != 0)
                return std::string(tool) + " is not installed";
        glob_t g;
        int found = glob("/usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so", 0, nullptr, &g);
        globfree(&g);
        return found == 0 ? "" : "the pulse ALSA plugin is not installed";
    }
    // Starts the server and the recording; false with a message on failure.
    bool start()
    {
        std::string socket = dir.file("native");
        std::string home = "HOME=" + dir.path();
        std::string address = "PULSE_SERVER=unix:" + socket;
        server = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--disable-shm=yes", "--load=module-null-sink",
                        "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
                       {home, "XDG_RUNTIME_DIR=" + dir.path()}, dir.file("server.log"));
        if (!waitfor([&] { return testutil::FileExists(socket); })) {
            ADD_FAILURE() << "pulseaudio did not start: " << testutil::ReadFile(dir.file("server.log"));
            return false;
        }
        recorder = spawn({"parec", "-d", "null.monitor", "--raw", "--format=s16le", "--rate=44100",
                          "--channels=2", "--latency-msec=2"},
                         {home, address}, dir.file("monitor.raw"));
        if (!waitfor([&] { return !testutil::ReadFile(dir.file("monitor.raw")).empty(); })) {
            ADD_FAILURE() << "parec recorded nothing";
            return false;
        }
        setenv("PULSE_SERVER", address.c_str() + strlen("PULSE_SERVER="), 1);
        return true;
    }
    // What the monitor has recorded so far, as stereo frames.
    std::vector<int16_t> recorded()
    {
        std::string raw = testutil::ReadFile(dir.file("monitor.raw"));
        std::vector<int16_t> samples(raw.size() / 4 * 2);
        memcpy(samples.data(), raw.data(), samples.size() * 2);
        return samples;
    }
    template <typename F> static bool waitfor(F ready)
    {
        for (int i = 0; i < 1000; i++) {
            if (ready())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    static pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& out)
    {
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        std::vector<std::string> vars = env;
        for (char** e = environ; *e; e++)
            if (strncmp(*e, "HOME=", 5) != 0 && strncmp(*e, "PULSE_SERVER=", 13) != 0 &&
                strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
                vars.push_back(*e);
        for (const std::string& v : vars)
            envp.push_back((char*)v.c_str());
        envp.push_back(nullptr);
        // The server and the recording end with the test's process, however
        // it ends.
        pid_t parent = getpid();
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
                _exit(1);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }
    static void stop(pid_t& pid)
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    testutil::TempDir dir;
    pid_t server = -1;
    pid_t recorder = -1;
};

// What the feeding callback plays: frame n carries n in its two samples
// (the low 15 bits left, the rest right), so the recording says which
// frames the sink played, in what order. Once, it stalls for longer than
// ALSA's ring and the server's buffer together hold.
struct Feeder {
    std::mutex lock;
    std::condition_variable changed;
    uint32_t next = 1;      // the frame the next buffer starts with
    uint32_t stallat = 0;   // the first frame after the stall
    uint32_t last = 0;      // the last frame fed
    int inflight = 0;       // buffers queued and not done
    bool stopping = false;  // no more buffers queued
    std::vector<int16_t> blocks[4];
    WAVEHDR headers[4];
};

void fill(Feeder* f, int i)
{
    f->blocks[i].resize(512 * 2);
    for (int k = 0; k < 512; k++) {
        uint32_t n = f->next++;
        f->blocks[i][2 * k] = (int16_t)(n & 0x7fff);
        f->blocks[i][2 * k + 1] = (int16_t)(n >> 15);
    }
    f->last = f->next - 1;
    f->headers[i] = WAVEHDR();
    f->headers[i].data = (char*)f->blocks[i].data();
    f->headers[i].bufferlength = 512 * 4;
    f->headers[i].user = (uintptr_t)i;
}

void feed(HWAVEOUT handle, unsigned message, uintptr_t instance, uintptr_t p1, uintptr_t)
{
    Feeder* f = (Feeder*)instance;
    if (message != WOM_DONE)
        return;
    WAVEHDR* hdr = (WAVEHDR*)p1;
    std::unique_lock<std::mutex> lk(f->lock);
    f->inflight--;
    if (!f->stopping) {
        if (f->next >= 44100 && f->stallat == 0) {
            // The driver's refill held up (a busy machine): the stream and
            // the server run dry.
            lk.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            lk.lock();
            f->stallat = f->next;
        }
        int i = (int)hdr->user;
        fill(f, i);
        f->inflight++;
        lk.unlock();
        waveOutUnprepareHeader(handle, hdr, sizeof(WAVEHDR));
        waveOutPrepareHeader(handle, &f->headers[i], sizeof(WAVEHDR));
        waveOutWrite(handle, &f->headers[i], sizeof(WAVEHDR));
        lk.lock();
    }
    f->changed.notify_all();
}

// "0x300 1-44032 0x13000 44033-...": the recording's runs of silence and of
// consecutive frames, for a failure's message.
std::string sequence(const std::vector<uint32_t>& heard)
{
    std::string out;
    for (size_t i = 0; i < heard.size();) {
        size_t j = i + 1;
        while (j < heard.size() && (heard[i] == 0 ? heard[j] == 0 : heard[j] == heard[j - 1] + 1))
            j++;
        if (!out.empty())
            out += " ";
        out += heard[i] == 0 ? "0x" + std::to_string(j - i)
                             : std::to_string(heard[i]) + "-" + std::to_string(heard[j - 1]);
        i = j;
    }
    return out;
}

class PulseAlsaTest : public testing::Test {
protected:
    void TearDown() override { waveout_alsa_setpcm(nullptr); }
};

// Through PulseAudio, as most desktops reach ALSA: after the program stalls
// for longer than everything queued lasts, the stream underruns, is
// recovered (and counted) and plays on: what is fed after the stall
// reaches the sink, in order.
TEST_F(PulseAlsaTest, PlaysOnAfterAStallLongerThanTheRing)
{
    PulseServer pulse;
    std::string missing = pulse.missing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_TRUE(pulse.start());

    waveout_alsa_setpcm("pulse");
    waveout_setdevice(WAVEOUT_DEVICE_ALSA);
    Feeder feeder;
    HWAVEOUT handle = nullptr;
    ASSERT_EQ(
        waveOutOpen(&handle, WAVE_MAPPER, &kStereo16, (uintptr_t)feed, (uintptr_t)&feeder, CALLBACK_FUNCTION),
        (MMRESULT)MMSYSERR_NOERROR);
    waveout_setdevice(WAVEOUT_DEVICE_AUTO);
    waveOutPause(handle);
    {
        std::lock_guard<std::mutex> guard(feeder.lock);
        for (int i = 0; i < 4; i++) {
            fill(&feeder, i);
            feeder.inflight++;
            waveOutPrepareHeader(handle, &feeder.headers[i], sizeof(WAVEHDR));
            waveOutWrite(handle, &feeder.headers[i], sizeof(WAVEHDR));
        }
    }
    waveOutRestart(handle);

    // A second of sound, the stall, a second more.
    uint32_t stallat;
    {
        std::unique_lock<std::mutex> lk(feeder.lock);
        EXPECT_TRUE(feeder.changed.wait_for(
            lk, std::chrono::seconds(30),
            [&] { return feeder.stallat != 0 && feeder.next >= feeder.stallat + 44100; }))
            << "the device stopped completing buffers at frame " << feeder.next;
        feeder.stopping = true;
        EXPECT_TRUE(
            feeder.changed.wait_for(lk, std::chrono::seconds(30), [&] { return feeder.inflight == 0; }));
        stallat = feeder.stallat;
    }
    uint64_t underruns = waveout_underruns(handle);
    EXPECT_EQ(waveOutClose(handle), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_GE(underruns, 1u);

    // The frames fed after the stall, up to the last one fed a second
    // later (the rest may still be in the server), as the sink played
    // them: in order, each once, and all but a few (a stream the server
    // starts afresh loses its first few frames, and a busy machine may
    // underrun again).
    uint32_t to = stallat + 44100 - 4 * 512;
    std::vector<uint32_t> heard;
    PulseServer::waitfor([&] {
        std::vector<int16_t> samples = pulse.recorded();
        heard.clear();
        for (size_t k = 0; k + 1 < samples.size(); k += 2)
            heard.push_back((uint32_t)(uint16_t)samples[k] | (uint32_t)(uint16_t)samples[k + 1] << 15);
        return std::find(heard.begin(), heard.end(), to) != heard.end();
    });
    std::vector<uint32_t> after;
    for (uint32_t n : heard)
        if (n >= stallat && n <= to)
            after.push_back(n);
    EXPECT_TRUE(std::adjacent_find(after.begin(), after.end(), std::greater_equal<uint32_t>()) == after.end())
        << "out of order: " << sequence(heard);
    EXPECT_GE(after.size(), (to - stallat) * 95 / 100)
        << "frames " << stallat << " to " << to << " fed after the stall: " << sequence(heard);
}
}  // namespace

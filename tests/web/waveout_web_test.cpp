// The web wave-out device on a fake sink: the pump keeps the cushion asked
// for and no more, buffers reach the sink whole and in queue order, the
// frames not yet heard count the queue and what the sink holds, and a drop
// throws both away.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/waveout.h"

namespace {

struct FakeSink {
    std::vector<int16_t> samples;  // everything written, in order
    double heard = 0;              // as a sink that does not count dropped frames
    int drops = 0;
    size_t droppedat = 0;  // samples written before the last drop
};

void sink_write(const int16_t* samples, unsigned frames, void* user)
{
    FakeSink* s = (FakeSink*)user;
    s->samples.insert(s->samples.end(), samples, samples + frames * 2);
}

double sink_heard(void* user)
{
    return ((FakeSink*)user)->heard;
}

void sink_drop(void* user)
{
    FakeSink* s = (FakeSink*)user;
    s->drops++;
    s->droppedat = s->samples.size();
}

std::vector<WAVEHDR*> g_done;

void on_message(HWAVEOUT, unsigned message, uintptr_t, uintptr_t param1, uintptr_t)
{
    if (message == WOM_DONE)
        g_done.push_back((WAVEHDR*)param1);
}

const WAVEFORMATEX kStereo16 = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
const unsigned kFrames = 512;

class WebDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_done.clear();
        waveout_websink s = {sink_write, sink_heard, sink_drop, &sink};
        waveout_web_setsink(&s);
        waveout_setdevice(WAVEOUT_DEVICE_WEB);
    }
    void TearDown() override
    {
        if (handle) {
            waveOutReset(handle);
            EXPECT_EQ(waveOutClose(handle), (MMRESULT)MMSYSERR_NOERROR);
        }
        waveout_web_setsink(nullptr);
        waveout_setdevice(WAVEOUT_DEVICE_AUTO);
    }
    // Opens the device and queues n buffers of kFrames frames; buffer i
    // holds the value i + 1 in every sample.
    void Queue(int n)
    {
        ASSERT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &kStereo16, (uintptr_t)on_message, 0, CALLBACK_FUNCTION),
                  (MMRESULT)MMSYSERR_NOERROR);
        // Room for buffers queued later (QueueMore) without moving these.
        data.reserve(16);
        hdr.reserve(16);
        data.assign((size_t)n, std::vector<int16_t>(kFrames * 2));
        hdr.assign((size_t)n, WAVEHDR{});
        for (int i = 0; i < n; i++) {
            for (int16_t& v : data[i])
                v = (int16_t)(i + 1);
            hdr[i].data = (char*)data[i].data();
            hdr[i].bufferlength = kFrames * 4;
            waveOutPrepareHeader(handle, &hdr[i], sizeof(WAVEHDR));
            waveOutWrite(handle, &hdr[i], sizeof(WAVEHDR));
        }
    }

    // One more buffer of value v at the open device.
    void QueueMore(int16_t v)
    {
        ASSERT_LT(hdr.size(), hdr.capacity());
        data.emplace_back(kFrames * 2, v);
        hdr.push_back(WAVEHDR{});
        hdr.back().data = (char*)data.back().data();
        hdr.back().bufferlength = kFrames * 4;
        waveOutPrepareHeader(handle, &hdr.back(), sizeof(WAVEHDR));
        waveOutWrite(handle, &hdr.back(), sizeof(WAVEHDR));
    }

    FakeSink sink;
    HWAVEOUT handle = nullptr;
    std::vector<std::vector<int16_t>> data;
    std::vector<WAVEHDR> hdr;
};

TEST_F(WebDeviceTest, PumpKeepsTheCushionAndCountsWhatIsNotHeard)
{
    Queue(4);
    EXPECT_EQ(waveout_openeddevice(), WAVEOUT_DEVICE_WEB);
    // Nothing handed over yet: the queue alone is unheard.
    EXPECT_EQ(waveout_unheardframes(handle), 4u * kFrames);

    // Buffers go until the sink holds at least the cushion.
    EXPECT_EQ(waveout_web_pump(1000), 2);
    EXPECT_EQ(g_done, (std::vector<WAVEHDR*>{&hdr[0], &hdr[1]}));
    EXPECT_TRUE(hdr[0].flags & WHDR_DONE);
    EXPECT_FALSE(hdr[2].flags & WHDR_DONE);
    EXPECT_EQ(waveout_unheardframes(handle), 4u * kFrames);
    EXPECT_EQ(waveout_web_pump(1000), 0);

    // Once enough is heard, the next buffers follow, in order.
    sink.heard = 600;
    EXPECT_EQ(waveout_unheardframes(handle), 4u * kFrames - 600);
    EXPECT_EQ(waveout_web_pump(1000), 2);
    ASSERT_EQ(sink.samples.size(), 4u * kFrames * 2);
    for (unsigned b = 0; b < 4; b++)
        EXPECT_EQ(sink.samples[b * kFrames * 2], b + 1) << "buffer " << b;
    EXPECT_EQ(sink.samples.back(), 4);

    // The queue is empty: nothing more to hand over, and once everything is
    // heard nothing is unheard.
    sink.heard = 4 * kFrames;
    EXPECT_EQ(waveout_web_pump(100000), 0);
    EXPECT_EQ(waveout_unheardframes(handle), 0u);
    sink.heard = 1e9;  // a sink that reports more than it got
    EXPECT_EQ(waveout_unheardframes(handle), 0u);
}

TEST_F(WebDeviceTest, WithoutASinkTheDeviceDoesNotOpenAndOtherDevicesHearAll)
{
    waveout_web_setsink(nullptr);
    HWAVEOUT h = nullptr;
    EXPECT_NE(waveOutOpen(&h, WAVE_MAPPER, &kStereo16, (uintptr_t)on_message, 0, CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(waveout_web_pump(1000), 0);
    EXPECT_EQ(waveout_web_droppable(), 0u);
    EXPECT_EQ(waveout_web_drop(), 0u);
    EXPECT_EQ(waveout_unheardframes(nullptr), 0u);

    // The manual device completes a buffer when it counts as played: no
    // frames unheard, however many are queued.
    waveout_setdevice(WAVEOUT_DEVICE_MANUAL);
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &kStereo16, (uintptr_t)on_message, 0, CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_NOERROR);
    std::vector<int16_t> samples(kFrames * 2);
    WAVEHDR one = {};
    one.data = (char*)samples.data();
    one.bufferlength = kFrames * 4;
    waveOutPrepareHeader(h, &one, sizeof one);
    waveOutWrite(h, &one, sizeof one);
    EXPECT_EQ(waveout_unheardframes(h), 0u);
    waveOutReset(h);
    EXPECT_EQ(waveOutClose(h), (MMRESULT)MMSYSERR_NOERROR);
}

TEST_F(WebDeviceTest, DropThrowsAwayTheSinksSoundAndCompletesTheQueueUnheard)
{
    Queue(4);
    EXPECT_EQ(waveout_web_pump(1000), 2);
    sink.heard = 100;
    // The sink holds 924 frames unheard, the queue two buffers.
    EXPECT_EQ(waveout_web_droppable(), 2u * kFrames + 2u * kFrames - 100);
    EXPECT_EQ(waveout_web_drop(), 2u * kFrames + 2u * kFrames - 100);
    EXPECT_EQ(sink.drops, 1);
    // The queued buffers are done, in order, without reaching the sink.
    EXPECT_EQ(g_done, (std::vector<WAVEHDR*>{&hdr[0], &hdr[1], &hdr[2], &hdr[3]}));
    EXPECT_TRUE(hdr[3].flags & WHDR_DONE);
    EXPECT_EQ(sink.samples.size(), 2u * kFrames * 2);
    // What was dropped counts as heard, though the sink still says 100.
    EXPECT_EQ(waveout_unheardframes(handle), 0u);
    EXPECT_EQ(waveout_web_droppable(), 0u);
    EXPECT_EQ(waveout_web_drop(), 0u);
    EXPECT_EQ(sink.drops, 1);

    // New sound follows the drop and alone counts as unheard.
    QueueMore(9);
    EXPECT_EQ(waveout_unheardframes(handle), (uint64_t)kFrames);
    EXPECT_EQ(waveout_web_pump(1000), 1);
    ASSERT_EQ(sink.samples.size(), 3u * kFrames * 2);
    EXPECT_EQ(sink.samples[sink.droppedat], 9);
    EXPECT_EQ(waveout_unheardframes(handle), (uint64_t)kFrames);
    sink.heard = 2 * kFrames + 200;
    EXPECT_EQ(waveout_unheardframes(handle), (uint64_t)kFrames - 200);
}

// A done message that queues its buffer again (as the sound driver's refill
// does) gets it queued behind the drop: only the buffers queued at the drop
// complete, and the refilled ones wait for the pump.
TEST_F(WebDeviceTest, DropCompletesOnlyTheBuffersQueuedAtTheDrop)
{
    static HWAVEOUT s_handle;
    static int s_requeued;
    auto requeue = [](HWAVEOUT h, unsigned message, uintptr_t, uintptr_t param1, uintptr_t) {
        if (message != WOM_DONE)
            return;
        g_done.push_back((WAVEHDR*)param1);
        if (s_handle) {
            waveOutWrite(h, (WAVEHDR*)param1, sizeof(WAVEHDR));
            s_requeued++;
        }
    };
    s_handle = nullptr;
    s_requeued = 0;
    ASSERT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &kStereo16, (uintptr_t) + requeue, 0, CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_NOERROR);
    std::vector<int16_t> samples(kFrames * 2 * 3);
    hdr.assign(3, WAVEHDR{});
    for (int i = 0; i < 3; i++) {
        hdr[i].data = (char*)&samples[(size_t)i * kFrames * 2];
        hdr[i].bufferlength = kFrames * 4;
        waveOutPrepareHeader(handle, &hdr[i], sizeof(WAVEHDR));
        waveOutWrite(handle, &hdr[i], sizeof(WAVEHDR));
    }
    s_handle = handle;
    EXPECT_EQ(waveout_web_drop(), 3u * kFrames);
    EXPECT_EQ(s_requeued, 3);
    EXPECT_EQ(g_done, (std::vector<WAVEHDR*>{&hdr[0], &hdr[1], &hdr[2]}));
    EXPECT_TRUE(sink.samples.empty());
    // The three are queued again, and the pump hands them over.
    EXPECT_EQ(waveout_unheardframes(handle), 3u * kFrames);
    s_handle = nullptr;
    EXPECT_EQ(waveout_web_pump(100000), 3);
    EXPECT_EQ(sink.samples.size(), 3u * kFrames * 2);
}

TEST_F(WebDeviceTest, ASinkThatCannotDropKeepsItsSound)
{
    waveout_websink s = {sink_write, sink_heard, nullptr, &sink};
    waveout_web_setsink(&s);
    Queue(2);
    EXPECT_EQ(waveout_web_pump(600), 2);
    EXPECT_EQ(waveout_web_droppable(), 0u);
    EXPECT_EQ(waveout_web_drop(), 0u);
    EXPECT_EQ(sink.drops, 0);
    EXPECT_EQ(waveout_unheardframes(handle), 2u * kFrames);
}

}  // namespace

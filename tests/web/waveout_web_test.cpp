// The web wave-out device on a fake sink: the pump keeps the cushion asked
// for and no more, buffers reach the sink whole and in queue order, and the
// frames not yet heard count the queue and what the sink holds.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/waveout.h"

namespace {

struct FakeSink {
    std::vector<int16_t> samples;  // everything written, in order
    double heard = 0;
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
        waveout_websink s = {sink_write, sink_heard, &sink};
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

}  // namespace

#pragma once
// The wave-out service's test fixture: a listener that records every message
// (and can queue done buffers again from inside the callback, as the
// driver's refill does), and a test that opens a device and queues headers.

#include "platform/waveout.h"
#include "tests/sound/soundtest.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

namespace waveouttest {

using soundtest::CaptureOutput;

inline const WAVEFORMATEX kStereo16 = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};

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

inline void listen(HWAVEOUT handle, unsigned message, uintptr_t instance, uintptr_t p1, uintptr_t)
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

}  // namespace waveouttest

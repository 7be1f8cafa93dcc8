// The main thread plays, stops, pauses, seeks and reads positions while the
// device thread mixes as fast as it can. Meant for ThreadSanitizer as much
// as for its own checks.

#include "demo/spectrum.h"
#include "platform/waveout.h"
#include "sound/coresound.h"
#include "tests/sound/soundtest.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <thread>

using soundtest::CaptureOutput;
using soundtest::MakeSound;

namespace {

// A clock whose every deadline has already passed: the silent device
// completes buffers as fast as the refill runs.
std::atomic<uint64_t> g_time{0};
uint64_t instantnow(void*)
{
    return g_time.load(std::memory_order_relaxed);
}
void instantsleep(uint64_t deadline, void*)
{
    g_time.store(deadline, std::memory_order_relaxed);
}

std::atomic<int> g_refills{0};
void refill(void* data, int32_t size)
{
    int16_t* d = (int16_t*)data;
    int n = g_refills.fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < size / 2; i++)
        d[i] = (int16_t)((n * 31 + i) * 97);
}

TEST(SoundConcurrencyTest, MainThreadEditsWhileTheDeviceThreadMixes)
{
    waveout_clock clock = {instantnow, instantsleep, nullptr};
    waveout_silent_setclock(&clock);
    waveout_setdevice(WAVEOUT_DEVICE_SILENT);
    CaptureOutput([] { Soundsystem_Init(44100, 16, 2); });
    ASSERT_EQ(waveout_openeddevice(), WAVEOUT_DEVICE_SILENT);

    s_sound music, stream;
    std::deque<s_sound> effects(20);
    MakeSound(&music, 2, 16, std::vector<int>(2 * 4096, 1200));
    Soundsystem_CreateSoundStream(&stream, refill, 22050, 16, 1, 300);
    for (size_t i = 0; i < effects.size(); i++)
        MakeSound(&effects[i], 1 + (int)(i % 2), 16, std::vector<int>(64 * (i + 1), 300 + (int)i));
    Soundsystem_PlayMusic(&music, 0);
    Soundsystem_PlaySound(&stream, 1);

    const int rounds = 4000;
    int32_t lastseek = 0;
    int32_t buffer[1024];
    for (int r = 0; r < rounds; r++) {
        s_sound* fx = &effects[(size_t)(r * 7) % effects.size()];
        switch (r % 8) {
        case 0: Soundsystem_PlaySound(fx, r % 3 == 0); break;
        case 1: Soundsystem_StopSound(fx); break;
        case 2: Soundsystem_PauseSound(&music); break;
        case 3: Soundsystem_ResumeSound(&music); break;
        case 4:
            lastseek = (r * 13) % 100000;
            Soundsystem_SetSoundOffset(&music, (uint64_t)lastseek);
            break;
        case 5: Soundsystem_SetPanning(fx, r % 256), Soundsystem_SetVolume(fx, r % 300); break;
        case 6: {
            float a, b, c, d;
            SplitFrequency(&a, &b, &c, &d);
            ASSERT_GE(a, 0.0f);
            ASSERT_LE(d, 10.0f);
            Soundsystem_CopyOutputBuffer(buffer, 1024);
            break;
        }
        case 7: Soundsystem_SetMasterVolume(200 + r % 56); break;
        }
        // Passes are whole with respect to a seek, and the position is read
        // whole: the music has moved by whole passes of 512 frames since.
        int32_t offset = Soundsystem_GetSoundOffset(music);
        ASSERT_GE(offset, lastseek);
        ASSERT_EQ((offset - lastseek) % 512, 0) << "offset " << offset << " after seek " << lastseek;
        if (r % 64 == 0)
            std::this_thread::yield();
    }
    // Let the device thread run a while longer so that short effects end by
    // themselves on its side.
    int refills = g_refills.load();
    while (g_refills.load() < refills + 50)
        std::this_thread::yield();

    soundsystem_lock();
    int active = soundsystem.numactive;
    bool unique = true;
    for (int i = 0; i < active; i++)
        for (int j = i + 1; j < active; j++)
            unique = unique && active_sounds[i] != active_sounds[j];
    soundsystem_unlock();
    EXPECT_LE(active, SOUNDSYSTEM_MAXACTIVE);
    EXPECT_TRUE(unique);
    EXPECT_GT(g_refills.load(), 50);

    Soundsystem_CloseAudio();
    EXPECT_EQ(waveout_openhandles(), 0);
    for (s_sound& fx : effects)
        Soundsystem_DeleteSound(&fx);
    Soundsystem_DeleteSound(&stream);
    Soundsystem_DeleteSound(&music);
    waveout_silent_setclock(nullptr);
    waveout_setdevice(WAVEOUT_DEVICE_AUTO);
}

// Closing while the device thread refills as fast as it can: the reset
// waits for the refill under way, its done messages queue nothing again,
// and the device closes, every time.
TEST(SoundConcurrencyTest, CloseStopsARunningRefillEveryTime)
{
    waveout_clock clock = {instantnow, instantsleep, nullptr};
    waveout_silent_setclock(&clock);
    waveout_setdevice(WAVEOUT_DEVICE_SILENT);
    s_sound music;
    for (int cycle = 0; cycle < 25; cycle++) {
        CaptureOutput([] { Soundsystem_Init(44100, 16, 2); });
        ASSERT_EQ(waveout_openhandles(), 1);
        if (cycle == 0)
            MakeSound(&music, 2, 16, std::vector<int>(2 * 1000, 500));
        Soundsystem_PlayMusic(&music, 1);
        // Let one to five passes run, so that the close meets the refill at
        // different points.
        int32_t start = Soundsystem_GetSoundOffset(music);
        while (Soundsystem_GetSoundOffset(music) < start + 512 * (1 + cycle % 5))
            std::this_thread::yield();
        Soundsystem_CloseAudio();
        ASSERT_EQ(waveout_openhandles(), 0) << "cycle " << cycle;
        // Nothing mixes once the driver is closed.
        int32_t after = Soundsystem_GetSoundOffset(music);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(Soundsystem_GetSoundOffset(music), after) << "cycle " << cycle;
        Soundsystem_StopMusic(&music);
    }
    Soundsystem_DeleteSound(&music);
    waveout_silent_setclock(nullptr);
    waveout_setdevice(WAVEOUT_DEVICE_AUTO);
}

}  // namespace

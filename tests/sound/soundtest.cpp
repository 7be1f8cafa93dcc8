/*
 * Helpers for the sound tests: they run the sound system on the manual wave-out device, build
 * sounds and WAV bytes in memory, and turn mixer output into plain integers. The sound system and
 * its format are global, so a ManualSoundSystem must be alive while Mix reads them.
 */
#include "tests/sound/soundtest.h"

#include "platform/waveout.h"
#include "sound/audiodriver.h"

#include <cstring>
#include <gtest/gtest.h>

namespace soundtest {

ManualSoundSystem::ManualSoundSystem(unsigned channels)
{
    waveout_setdevice(WAVEOUT_DEVICE_MANUAL);
    // gtest allows one stdout capture at a time, so this cannot run inside StartCapture.
    testing::internal::CaptureStdout();
    Soundsystem_Init(44100, 16, channels);
    testing::internal::GetCapturedStdout();
}

ManualSoundSystem::~ManualSoundSystem()
{
    Soundsystem_CloseAudio();
    waveout_manual_settap(nullptr, nullptr);
    waveout_setdevice(WAVEOUT_DEVICE_AUTO);
}

void MakeSound(s_sound* s, int channels, int bits, const std::vector<int>& samples, int frequency)
{
    int frames = (int)samples.size() / channels;
    Soundsystem_CreateSoundStream(s, nullptr, frequency, bits, channels, frames);
    s->loop = 0;
    uint8_t* d = (uint8_t*)s->data;
    for (size_t i = 0; i < samples.size(); i++) {
        if (bits == 8) {
            d[i] = (uint8_t)samples[i];
        } else {
            int16_t v = (int16_t)samples[i];
            memcpy(d + 2 * i, &v, 2);
        }
    }
}

std::vector<int> Mix(int frames)
{
    int channels = soundsystem.channels == 2 ? 2 : 1;
    int bytes = soundsystem.bits == 8 ? 1 : 2;
    // The fill exposes bytes the mixer leaves unwritten: 0xEEEE reads back as -4370, an 8-bit
    // sample as 238.
    std::vector<uint8_t> buffer((size_t)(frames * channels * bytes), 0xEE);
    audiodriver_mixbuffers(buffer.data(), (int)buffer.size(), 0);
    std::vector<int> out;
    for (int i = 0; i < frames * channels; i++) {
        if (bytes == 1) {
            out.push_back(buffer[(size_t)i]);
        } else {
            int16_t v;
            memcpy(&v, &buffer[2 * (size_t)i], 2);
            out.push_back(v);
        }
    }
    return out;
}

// Appends the low n bytes of v, lowest first, as WAV needs: 44100 in four bytes becomes 44 AC 00
// 00.
static void put(std::string& s, uint32_t v, int n)
{
    for (int i = 0; i < n; i++)
        s.push_back((char)((v >> (8 * i)) & 0xFF));
}

std::string MakeWav(const WavSpec& w)
{
    // A negative blockalign or datasize means derive it; zero or more goes into the header even
    // when it contradicts the payload.
    int align = w.blockalign >= 0 ? w.blockalign : w.channels * w.bits / 8;
    uint32_t datasize = w.datasize >= 0 ? (uint32_t)w.datasize : (uint32_t)w.payload.size();
    std::string s;
    s += w.riff.substr(0, 4);
    // 36 = 4 for the wave tag, 24 for the fmt chunk, 8 for the data header.
    put(s, 36 + datasize, 4);
    s += w.wave.substr(0, 4);
    s += w.fmt.substr(0, 4);
    put(s, 16, 4);
    put(s, (uint32_t)w.formattag, 2);
    put(s, (uint32_t)w.channels, 2);
    put(s, (uint32_t)w.rate, 4);
    put(s, (uint32_t)(w.rate * align), 4);
    put(s, (uint32_t)align, 2);
    put(s, (uint32_t)w.bits, 2);
    s += w.data.substr(0, 4);
    put(s, datasize, 4);
    s.append(w.payload.begin(), w.payload.end());
    return s;
}

std::string StartCapture()
{
    // Text still buffered from before would otherwise land in the capture.
    fflush(stdout);
    testing::internal::CaptureStdout();
    return std::string();
}

std::string EndCapture()
{
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace soundtest

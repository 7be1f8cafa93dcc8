// The mixer: one pass per driver buffer, summing every active sound into the
// 32-bit accumulation buffer and converting the sums to the device format.

#include "sound/audiodriver.h"

#include "sound/coresound.h"

#include <cstring>

// ---------------------------------------------------------------- constants

// After the sums are shifted back to the 16-bit scale. The lower bound is
// -32767 so that the range is symmetric.
static const int32_t kSampleMax = 32767;
static const int32_t kSampleMin = -32767;

// ---------------------------------------------------------------- internal functions

// One sample of the data on the 16-bit scale; 8-bit data are unsigned with
// 128 as silence, every other width is read as signed 16-bit little-endian.
template <bool EIGHTBIT> static inline int32_t fetch(const uint8_t* data, uint64_t index)
{
    if (EIGHTBIT)
        return ((int32_t)data[index] - 128) * 256;
    return (int16_t)(uint16_t)(data[index * 2] | (data[index * 2 + 1] << 8));
}

struct mixgains {
    int32_t mono, left, right;
};

// Mixes frames of sound s into acc, for one source format and output
// channel count fixed at compile time so that the frame loop carries no
// format tests. Returns false when the sound ended and left the table.
template <int OUTCHANNELS, bool STEREOSOURCE, bool EIGHTBIT>
static bool mixframes(s_sound* s, int32_t* acc, int frames, mixgains g)
{
    const uint64_t samplebytes = EIGHTBIT ? 1 : 2;
    // Frames that the data really hold: a file's header may claim more.
    uint64_t readable = s->size / (samplebytes * (STEREOSOURCE ? 2 : 1));
    if (readable > s->samples)
        readable = s->samples;
    // The end, in the units of the position (single samples of the
    // interleaved data, 8 fraction bits), in 64 bits for long sounds.
    const uint64_t end = (uint64_t)s->samples * (STEREOSOURCE ? 2 : 1) * 256;
    // Music in stereo output is never end-tested: past its data it plays
    // silence while its position, the show's clock, runs on.
    const bool endtest = OUTCHANNELS != 2 || s->music != 1;
    const uint8_t* data = (const uint8_t*)s->data;
    const uint64_t step = s->step;
    uint64_t pos = s->position;

    for (int f = 0; f < frames; f++) {
        uint64_t index = pos >> 8;
        int32_t left = 0, right = 0;
        if (STEREOSOURCE) {
            uint64_t frame = index >> 1;
            if (frame < readable) {
                left = fetch<EIGHTBIT>(data, frame * 2);
                right = fetch<EIGHTBIT>(data, frame * 2 + 1);
            }
        } else if (index < readable) {
            left = right = fetch<EIGHTBIT>(data, index);
        }
        if (OUTCHANNELS == 2) {
            acc[2 * f] += left * g.left;
            acc[2 * f + 1] += right * g.right;
        } else {
            acc[f] += ((left + right) >> 1) * g.mono;
        }
        pos += step;
        if (endtest && pos >= end) {
            if (s->callback) {
                s->position = pos;
                s->callback(s->data, (int32_t)s->size);
                pos -= end;
            } else if (s->loop) {
                pos -= end;
            } else {
                Soundsystem_StopSoundLocked(s);
                return false;
            }
        }
    }
    s->position = pos;
    return true;
}

template <int OUTCHANNELS> static bool mixsoundto(s_sound* s, int32_t* acc, int frames, mixgains g)
{
    const bool stereosource = s->channels == 2;
    if (s->bits == 8) {
        return stereosource ? mixframes<OUTCHANNELS, true, true>(s, acc, frames, g)
                            : mixframes<OUTCHANNELS, false, true>(s, acc, frames, g);
    }
    return stereosource ? mixframes<OUTCHANNELS, true, false>(s, acc, frames, g)
                        : mixframes<OUTCHANNELS, false, false>(s, acc, frames, g);
}

// Mixes F frames of sound s into acc. Returns false when the sound ended
// and left the table.
static bool mixsound(s_sound* s, int32_t* acc, int frames, int outchannels)
{
    const uint32_t master = soundsystem.mastervolume;
    const uint32_t v = (s->music == 1 ? soundsystem.musicvolume : soundsystem.effectvolume) * master;
    mixgains g;
    g.mono = (int32_t)((s->volume * v) >> 16);
    g.left = (int32_t)((s->leftvolume * v) >> 16);
    g.right = (int32_t)((s->rightvolume * v) >> 16);
    if (outchannels == 2)
        return mixsoundto<2>(s, acc, frames, g);
    return mixsoundto<1>(s, acc, frames, g);
}

// ---------------------------------------------------------------- public functions

void audiodriver_mixbuffers(void* buffer, int length, int)
{
    soundsystem_lock();
    const int outchannels = soundsystem.channels == 2 ? 2 : 1;
    const bool eightbit = soundsystem.bits == 8;
    const int n = eightbit ? length : length / 2;
    int frames = n / outchannels;
    int32_t* acc = soundsystem.outputbuffer;

    if (!acc || frames <= 0) {
        // Not started or already closed: the device plays silence.
        memset(buffer, eightbit ? 128 : 0, (size_t)(length > 0 ? length : 0));
        soundsystem_unlock();
        return;
    }
    // A pass never runs past the accumulation buffer.
    const int room = soundsystem.size / 4 / outchannels;
    if (frames > room)
        frames = room;
    const int values = frames * outchannels;

    // Only the values of this pass: the rest of the buffer is never read.
    memset(acc, 0, (size_t)values * 4);
    for (int i = 0; i < soundsystem.numactive;) {
        s_sound* s = active_sounds[i];
        // A sound without data adds nothing (its file was missing).
        if (!s->playing || !s->data) {
            i++;
            continue;
        }
        // An ended effect left the table: the sound that moved into entry i
        // is mixed next.
        if (mixsound(s, acc, frames, outchannels))
            i++;
    }

    uint8_t* out = (uint8_t*)buffer;
    for (int i = 0; i < values; i++) {
        int32_t v = acc[i] >> 8;
        if (v > kSampleMax)
            v = kSampleMax;
        if (v < kSampleMin)
            v = kSampleMin;
        if (eightbit) {
            out[i] = (uint8_t)((v >> 8) + 128);
        } else {
            out[2 * i] = (uint8_t)(v & 0xFF);
            out[2 * i + 1] = (uint8_t)((v >> 8) & 0xFF);
        }
    }
    // Bytes beyond what the accumulation buffer covers stay silent.
    int written = eightbit ? values : values * 2;
    if (written < length)
        memset(out + written, eightbit ? 128 : 0, (size_t)(length - written));

    Soundsystem_PublishPassLocked(values);
    soundsystem_unlock();
}

#pragma once
// The sound system: its global record, the table of active sounds, sound
// records and every playback operation.
//
// Threads. Every Soundsystem_ operation is called on the main thread. The
// mixer (audiodriver.h) runs on the wave-out device's thread, once per
// driver buffer. Two rules keep them apart:
// - Table edits and the writes of fields the mixer reads (volumes, gains,
//   panning, playing, position) happen under the sound system's lock, which
//   the mixer holds for a whole pass. So an edit never interleaves with a
//   pass, and a pass sees each sound in one state.
// - The fields the mixer writes (`position`, and `playing` when an effect
//   ends) are s_shared values: any thread reads them whole, without the lock,
//   including through a copy of the record.
// Stream callbacks run inside a pass with the lock held: they refill their
// data and must not call Soundsystem_ operations.

#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------- constants

#define SOUNDSYSTEM_MAXACTIVE 16

// ---------------------------------------------------------------- types

// A value written by one thread and read by another, always whole. Copies
// and conversions load it; assignments store it.
template <typename T> struct s_shared {
    std::atomic<T> value;

    constexpr s_shared() : value(0) {}
    constexpr s_shared(T v) : value(v) {}
    s_shared(const s_shared& other) : value(other.load()) {}
    s_shared& operator=(const s_shared& other)
    {
        store(other.load());
        return *this;
    }
    s_shared& operator=(T v)
    {
        store(v);
        return *this;
    }
    operator T() const { return load(); }
    T load() const { return value.load(std::memory_order_relaxed); }
    void store(T v) { value.store(v, std::memory_order_relaxed); }
};

// Called with (data, size in bytes) when a stream reaches the end of its
// data; it refills the whole buffer in place.
typedef void (*s_soundcallback)(void* data, int32_t size);

struct s_sound {
    s_shared<uint16_t> playing;  // 1 while the sound advances and is heard
    uint16_t channels;           // of the data: 1 or 2
    uint16_t bits;               // of the data: 8 (unsigned) or 16 (signed)
    uint32_t size;               // data size in bytes
    uint32_t samples;            // frames in the data
    uint32_t frequency;          // sample rate of the data in Hz
    // Play position, fixed point with 8 fraction bits, counted in single
    // samples of the interleaved data (a stereo frame counts 2).
    s_shared<uint64_t> position;
    uint32_t step;             // position advance per output frame, same units
    int32_t loop;              // nonzero: wrap at the end instead of stopping
    int32_t music;             // 1: music volume, and never end-tested in stereo output
    uint8_t volume;            // 0..255
    uint8_t leftvolume;        // gain of the left output channel
    uint8_t rightvolume;       // gain of the right output channel
    uint8_t panning;           // 0 left, 128 centre, 255 right
    s_soundcallback callback;  // streams only
    void* data;                // owned sample data, interleaved by frame
};

struct s_soundsystem {
    uint32_t frequency;     // mixing rate in Hz; the divisor of every step
    uint16_t channels;      // output channels (set by the driver)
    uint16_t bits;          // output sample width (set by the driver)
    int32_t bufferlength;   // frames per mixing pass (512 once the driver runs)
    int32_t size;           // bytes of outputbuffer
    uint16_t mastervolume;  // 0..255
    uint16_t musicvolume;   // 0..255
    uint16_t effectvolume;  // 0..255
    // Accumulation buffer of the mixer: after a pass, bufferlength x channels
    // 32-bit sums (16-bit scale times a gain of 0..253), interleaved. Written
    // on the device thread; other threads read Soundsystem_CopyOutputBuffer.
    int32_t* outputbuffer;
    int32_t numsounds;  // records made and not deleted
    int32_t numactive;  // entries of active_sounds (edited under the lock)
};

// ---------------------------------------------------------------- globals

extern s_soundsystem soundsystem;
// The sounds the mixer visits, in the order they were started; the first
// soundsystem.numactive entries are valid. Edited under the lock.
extern s_sound* active_sounds[SOUNDSYSTEM_MAXACTIVE];

// ---------------------------------------------------------------- operations (main thread)

// Starts the mixer and the driver (44100 Hz, 16 bits, 1 or 2 channels on the
// device). Always 1.
int Soundsystem_Init(int frequency, unsigned bits, unsigned channels);
void Soundsystem_CloseAudio(void);

void Soundsystem_SetMasterVolume(int volume);
void Soundsystem_SetMusicVolume(int volume);
void Soundsystem_SetEffectVolume(int volume);
void Soundsystem_SetVolume(s_sound* s, int volume);
void Soundsystem_SetPanning(s_sound* s, int panning);
void Soundsystem_SetFrequency(s_sound* s, int frequency);

void Soundsystem_LoadSound(const char* name, s_sound* s);
void Soundsystem_SaveSound(const char* name, s_sound* s);
void Soundsystem_CreateSoundStream(s_sound* s, s_soundcallback callback, int frequency, int bits,
                                   int channels, int frames);

void Soundsystem_PlaySound(s_sound* s, int loopflag);
void Soundsystem_PlayMusic(s_sound* s, int loopflag);
void Soundsystem_PauseSound(s_sound* s);
void Soundsystem_ResumeSound(s_sound* s);
void Soundsystem_StopSound(s_sound* s);
void Soundsystem_StopMusic(s_sound* s);
void Soundsystem_DeleteSound(s_sound* s);

// Position in frames of the sound's own data.
void Soundsystem_SetSoundOffset(s_sound* s, uint64_t frames);
// The frame the mixer reads next; any thread.
int32_t Soundsystem_GetSoundOffset(s_sound s);
// The frame being heard: the mixer's position less the frames the device
// holds unheard (the same on devices whose clock is the mixer's, such as
// the manual device of offline rendering), never before 0. Both are read
// at one moment, between refills. unheard (may be null) receives the
// unheard frames. Main thread.
int32_t Soundsystem_GetHeardOffset(const s_sound* s, uint64_t* unheard);

// Throws away the sound the device holds and the listener has not heard
// yet, and mixes the device's queue again from where the sounds stand now,
// so that a jump (Soundsystem_SetSoundOffset) or a pause is heard at once.
// resumed (may be null) first goes back by the frames thrown away, so that
// it plays on from what was heard: for a pause, call it before
// Soundsystem_PauseSound. Only the web device holds sound back this way; on
// the others nothing happens.
void Soundsystem_DropQueued(s_sound* resumed);

// The accumulation buffer itself, which the next pass overwrites: read it
// only where no pass can run (manual device, or after Soundsystem_CloseAudio).
int32_t* Soundsystem_GetOutputBuffer(void);
// Copies up to maxvalues values of the last completed pass (bufferlength x
// channels values; zeros before the first pass) to dest; returns the count
// copied. Any thread except a stream callback.
int Soundsystem_CopyOutputBuffer(int32_t* dest, int maxvalues);
// The same of the pass being heard now: the device's unheard frames before
// the last (the last on devices whose clock is the mixer's, such as the
// manual device; the oldest kept, 4.5 s back, at most). Main thread.
int Soundsystem_CopyHeardBuffer(int32_t* dest, int maxvalues);

// Uppercases text in place (a-z only) and returns it.
char* upcase_sound(char* text);

// ---------------------------------------------------------------- the lock

// The sound system's lock: held by the mixer for each pass, and by the
// operations above while they change what the mixer reads.
void soundsystem_lock(void);
void soundsystem_unlock(void);
// Soundsystem_StopSound for a caller that holds the lock (the mixer, when an
// effect ends).
void Soundsystem_StopSoundLocked(s_sound* s);
// Mixer, lock held: keeps the sums of the pass just completed (values
// entries of outputbuffer) as the last completed pass.
void Soundsystem_PublishPassLocked(int values);

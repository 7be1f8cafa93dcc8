// The sound system's record, the table of active sounds and the playback
// operations.

#include "sound/coresound.h"

#include "sound/audiodriver_win32.h"
#include "sound/loadwav.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------- constants

// The driver's device format, whatever rate and bits Soundsystem_Init gets:
// the rate only enters the step computations.
static const unsigned kDeviceRate = 44100;
static const unsigned kDeviceBits = 16;
static const int kRequestedFrames = 1024;

// ---------------------------------------------------------------- module state

s_soundsystem soundsystem;
s_sound* active_sounds[SOUNDSYSTEM_MAXACTIVE];

// Held by the mixer for a pass and by every edit of what it reads.
static std::mutex g_lock;
// The sums of the last completed passes, a ring of kKeptPasses blocks the
// size of outputbuffer, and how many passes were published in all. Written by the mixer, read by
// Soundsystem_CopyOutputBuffer and Soundsystem_CopyHeardBuffer; under
// g_lock (g_published may be read without it).
static const int kKeptPasses = 384;  // 4.5 s of 512-frame passes: more than any device holds unheard
static int32_t* g_lastpass;
static std::atomic<uint64_t> g_published;

// ---------------------------------------------------------------- internal functions

static uint32_t computestep(uint32_t frequency, uint32_t channels)
{
    // Nothing can play before the mixing rate is known; a zero rate would
    // divide by zero.
    if (soundsystem.frequency == 0)
        return 0;
    return (uint32_t)(frequency * 256u * channels) / soundsystem.frequency;
}

static uint16_t clampvolume(int v)
{
    if (v < 0)
        return 0;
    if (v > 255)
        return 255;
    return (uint16_t)v;
}

static void setgains(s_sound* s)
{
    s->leftvolume = (uint8_t)(((255 - s->panning) * s->volume) >> 8);
    s->rightvolume = (uint8_t)((s->panning * s->volume) >> 8);
}

static int findactive(const s_sound* s)
{
    for (int i = 0; i < soundsystem.numactive; i++)
        if (active_sounds[i] == s)
            return i;
    return -1;
}

// ---------------------------------------------------------------- the lock

void soundsystem_lock(void)
{
    g_lock.lock();
}

void soundsystem_unlock(void)
{
    g_lock.unlock();
}

void Soundsystem_StopSoundLocked(s_sound* s)
{
    s->position = 0;
    s->playing = 0;
    int i = findactive(s);
    if (i < 0)
        return;
    for (; i + 1 < soundsystem.numactive; i++)
        active_sounds[i] = active_sounds[i + 1];
    soundsystem.numactive--;
    active_sounds[soundsystem.numactive] = nullptr;
}

void Soundsystem_PublishPassLocked(int values)
{
    if (!g_lastpass || !soundsystem.outputbuffer)
        return;
    int room = soundsystem.size / 4;
    if (values > room)
        values = room;
    int slot = (int)(g_published % kKeptPasses);
    memcpy(g_lastpass + (size_t)slot * room, soundsystem.outputbuffer, (size_t)values * 4);
    g_published++;
}

// Copies the pass that many passes before the last; lock held.
static int copypass_locked(int32_t* dest, int maxvalues, uint64_t back)
{
    int room = soundsystem.size / 4;
    if (!g_lastpass || maxvalues <= 0)
        return 0;
    int n = maxvalues < room ? maxvalues : room;
    uint64_t published = g_published;
    if (published == 0) {
        memset(dest, 0, (size_t)n * 4);
        return n;
    }
    uint64_t kept = published < (uint64_t)kKeptPasses ? published : (uint64_t)kKeptPasses;
    if (back > kept - 1)
        back = kept - 1;
    int slot = (int)((published - 1 - back) % kKeptPasses);
    memcpy(dest, g_lastpass + (size_t)slot * room, (size_t)n * 4);
    return n;
}

// ---------------------------------------------------------------- public functions

int Soundsystem_Init(int frequency, unsigned bits, unsigned channels)
{
    soundsystem.frequency = (uint32_t)frequency;
    soundsystem.channels = (uint16_t)(channels & 0xFF);
    soundsystem.bits = (uint16_t)(bits & 0xFF);
    soundsystem.numsounds = 0;
    soundsystem.numactive = 0;
    soundsystem.mastervolume = 255;
    soundsystem.musicvolume = 255;
    soundsystem.effectvolume = 255;
    soundsystem.bufferlength = kRequestedFrames;

    // In place before the driver starts: its device thread may run the
    // mixer as soon as the first buffers are queued.
    soundsystem.size = (int32_t)((channels & 0xFF) * kRequestedFrames * 4);
    soundsystem.outputbuffer = (int32_t*)malloc((size_t)soundsystem.size);
    g_lastpass = (int32_t*)calloc((size_t)kKeptPasses * (soundsystem.size / 4) + 1, 4);
    g_published = 0;

    audiodriver_init(kDeviceRate, kDeviceBits, kRequestedFrames, channels == 2 ? 2 : 1);
    printf("soundsystem bufferlength = %d\n", soundsystem.bufferlength);
    return 1;
}

void Soundsystem_CloseAudio(void)
{
    audiodriver_close();
    std::lock_guard<std::mutex> guard(g_lock);
    free(soundsystem.outputbuffer);
    soundsystem.outputbuffer = nullptr;
    free(g_lastpass);
    g_lastpass = nullptr;
    g_published = 0;
}

void Soundsystem_SetMasterVolume(int volume)
{
    std::lock_guard<std::mutex> guard(g_lock);
    soundsystem.mastervolume = clampvolume(volume);
}

void Soundsystem_SetMusicVolume(int volume)
{
    std::lock_guard<std::mutex> guard(g_lock);
    soundsystem.musicvolume = clampvolume(volume);
}

void Soundsystem_SetEffectVolume(int volume)
{
    std::lock_guard<std::mutex> guard(g_lock);
    soundsystem.effectvolume = clampvolume(volume);
}

void Soundsystem_SetVolume(s_sound* s, int volume)
{
    std::lock_guard<std::mutex> guard(g_lock);
    s->volume = (uint8_t)clampvolume(volume);
    setgains(s);
}

void Soundsystem_SetPanning(s_sound* s, int panning)
{
    // No lower clamp: the low 8 bits of a negative value are kept.
    if (panning > 255)
        panning = 255;
    std::lock_guard<std::mutex> guard(g_lock);
    s->panning = (uint8_t)(panning & 0xFF);
    setgains(s);
}

void Soundsystem_SetFrequency(s_sound* s, int frequency)
{
    std::lock_guard<std::mutex> guard(g_lock);
    s->step = computestep((uint32_t)frequency, s->channels);
}

void Soundsystem_LoadSound(const char* name, s_sound* s)
{
    printf("Loading sound %s\n", name);
    *s = s_sound();

    // The extension: from the last "." on, unless that "." starts the name.
    // Longer extensions than the buffer holds cannot be ".WAV" anyway.
    const char* dot = strrchr(name, '.');
    if (dot && dot != name && strlen(dot) < 16) {
        char ext[16];
        strcpy(ext, dot);
        upcase_sound(ext);
        if (strcmp(ext, ".WAV") == 0)
            Soundsystem_LoadWAV(name, s);
    }

    s->callback = nullptr;
    s->position = 0;
    s->step = computestep(s->frequency, s->channels);
    s->volume = 255;
    // Set directly: Soundsystem_SetPanning(s, 128) would give 126 and 127.
    s->leftvolume = 128;
    s->rightvolume = 128;
    s->panning = 128;
    s->loop = 0;
    s->playing = 0;
    s->music = 0;
    soundsystem.numsounds++;
}

void Soundsystem_SaveSound(const char* name, s_sound* s)
{
    Soundsystem_SaveWAV(name, s);
}

void Soundsystem_CreateSoundStream(s_sound* s, s_soundcallback callback, int frequency, int bits,
                                   int channels, int frames)
{
    *s = s_sound();
    s->channels = (uint16_t)channels;
    s->frequency = (uint32_t)frequency;
    s->bits = (uint16_t)bits;
    s->samples = (uint32_t)frames;
    s->size = (uint32_t)(frames * channels * (bits / 8));
    s->data = calloc(s->size ? s->size : 1, 1);
    s->callback = callback;
    s->position = 0;
    s->step = computestep(s->frequency, s->channels);
    s->volume = 255;
    s->leftvolume = 128;
    s->rightvolume = 128;
    s->panning = 128;
    s->loop = 1;
    s->playing = 0;
    soundsystem.numsounds++;
}

void Soundsystem_PlaySound(s_sound* s, int loopflag)
{
    std::lock_guard<std::mutex> guard(g_lock);
    s->playing = 1;
    s->position = 0;
    if (loopflag)
        s->loop = 1;
    if (findactive(s) >= 0)
        return;
    // A full table takes no more sounds; the record still says playing.
    if (soundsystem.numactive < SOUNDSYSTEM_MAXACTIVE)
        active_sounds[soundsystem.numactive++] = s;
}

void Soundsystem_PlayMusic(s_sound* s, int loopflag)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        s->music = 1;
    }
    Soundsystem_PlaySound(s, loopflag);
}

void Soundsystem_PauseSound(s_sound* s)
{
    std::lock_guard<std::mutex> guard(g_lock);
    s->playing = 0;
}

void Soundsystem_ResumeSound(s_sound* s)
{
    std::lock_guard<std::mutex> guard(g_lock);
    s->playing = 1;
}

void Soundsystem_StopSound(s_sound* s)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Soundsystem_StopSoundLocked(s);
}

void Soundsystem_StopMusic(s_sound* s)
{
    Soundsystem_StopSound(s);
}

void Soundsystem_DeleteSound(s_sound* s)
{
    Soundsystem_StopSound(s);
    // The pointer stays: a deleted record must not be played again.
    free(s->data);
    if (soundsystem.numsounds > 0)
        soundsystem.numsounds--;
}

void Soundsystem_SetSoundOffset(s_sound* s, uint64_t frames)
{
    std::lock_guard<std::mutex> guard(g_lock);
    s->position = frames * 256u * s->channels;
}

int32_t Soundsystem_GetSoundOffset(s_sound s)
{
    // A record without data has no channels; its position is 0 then.
    uint64_t channels = s.channels ? s.channels : 1;
    return (int32_t)(uint32_t)((s.position.load() >> 8) / channels);
}

// The mixer's position of s (null: none), the passes published and the
// frames the device holds unheard, all from one moment: no refill may queue
// or mix between the readings. A refill takes a few microseconds, so a few
// tries always find a quiet moment; the last try is taken as it is.
static void readmoment(const s_sound* s, int64_t* mixed, uint64_t* published, uint64_t* unheard)
{
    for (int tries = 0; tries < 1000; tries++) {
        unsigned before = audiodriver_refills();
        *mixed = s != nullptr ? Soundsystem_GetSoundOffset(*s) : 0;
        *published = g_published;
        *unheard = audiodriver_unheardframes();
        if (before % 2 == 0 && audiodriver_refills() == before)
            return;
        std::this_thread::yield();
    }
}

int32_t Soundsystem_GetHeardOffset(const s_sound* s, uint64_t* unheardout)
{
    int64_t mixed = 0;
    uint64_t published = 0, unheard = 0;
    readmoment(s, &mixed, &published, &unheard);
    if (unheardout != nullptr)
        *unheardout = unheard;
    return (int32_t)(mixed > (int64_t)unheard ? mixed - (int64_t)unheard : 0);
}

void Soundsystem_DropQueued(s_sound* resumed)
{
    uint64_t frames = audiodriver_droppableframes();
    if (frames == 0)
        return;
    if (resumed) {
        std::lock_guard<std::mutex> guard(g_lock);
        uint64_t back = frames * resumed->step;
        uint64_t position = resumed->position;
        resumed->position = position > back ? position - back : 0;
    }
    audiodriver_dropqueued();
}

int32_t* Soundsystem_GetOutputBuffer(void)
{
    return soundsystem.outputbuffer;
}

int Soundsystem_CopyOutputBuffer(int32_t* dest, int maxvalues)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return copypass_locked(dest, maxvalues, 0);
}

int Soundsystem_CopyHeardBuffer(int32_t* dest, int maxvalues)
{
    int64_t mixed = 0;
    uint64_t published = 0, unheard = 0;
    readmoment(nullptr, &mixed, &published, &unheard);
    std::lock_guard<std::mutex> guard(g_lock);
    // The last pass ends with the newest frame mixed; the one heard now lies
    // unheard frames before that.
    uint64_t frames = (uint64_t)(soundsystem.bufferlength > 0 ? soundsystem.bufferlength : 1);
    uint64_t back = unheard > 0 ? (unheard - 1) / frames : 0;
    uint64_t since = g_published - published;  // passes published meanwhile
    return copypass_locked(dest, maxvalues, back + since);
}

char* upcase_sound(char* text)
{
    for (char* p = text; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = (char)(*p - 'a' + 'A');
    return text;
}

// libFuzzer harness: the WAV reader, and the mixer on what it loaded. Each
// input is written as "music.wav" into a directory mounted as the file
// system's root, loaded the way the show loads its music, played as music
// and as an effect through the sound system on the manual device (which
// mixes only when told to), sought, and deleted.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/corefile/corefile.h"
#include "platform/waveout.h"
#include "sound/coresound.h"
#include "sound/loadwav.h"

namespace {

std::string wavdir;   // the mounted temporary directory
std::string wavpath;  // wavdir + "/music.wav"

const uint32_t kHeaderSize = 44;

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "fuzz_wav: %s\n", what);
        abort();
    }
}

void removedir()
{
    unlink(wavpath.c_str());
    rmdir(wavdir.c_str());
}

// Runs a few mixing passes; each completed buffer runs the mixer once.
void mix(int buffers)
{
    for (int i = 0; i < buffers; i++)
        waveout_manual_complete(1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/oskav-fuzz-wav-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    wavdir = pattern;
    wavpath = wavdir + "/music.wav";
    atexit(removedir);

    char cwd[4096];
    check(getcwd(cwd, sizeof cwd) != nullptr, "getcwd failed");
    check(corefile_mountimage(wavdir.c_str(), COREFILE_MOUNT_DIRECTORY) == 1, "mount failed");
    check(chdir(cwd) == 0, "chdir failed");

    // The loader and the sound system print progress lines.
    check(freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
    check(waveout_setdevicebyname("manual") == 1, "no manual device");
    Soundsystem_Init(44100, 16, 2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(wavpath.c_str(), "wb");
    check(f != nullptr, "cannot write the file");
    check(fwrite(data, 1, size, f) == size, "cannot write the file");
    fclose(f);

    // The reader alone: what it keeps is what the file holds.
    s_sound s;
    int loaded = Soundsystem_LoadWAV("music.wav", &s);
    if (loaded) {
        check(size >= kHeaderSize, "a file shorter than its header loaded");
        check(s.size <= size - kHeaderSize, "data size beyond the file");
        check(s.size == 0 || s.data != nullptr, "data size without data");
        if (s.size > 0)
            check(memcmp(s.data, data + kHeaderSize, s.size) == 0, "data differ from the file");
        free(s.data);
    }

    // As the show plays it: loaded, played as music, mixed, sought, mixed.
    s_sound music;
    Soundsystem_LoadSound("music.wav", &music);
    Soundsystem_PlayMusic(&music, 0);
    mix(3);
    Soundsystem_SetSoundOffset(&music, music.samples > 0 ? music.samples - 1 : 0);
    mix(2);
    (void)Soundsystem_GetSoundOffset(music);
    // Looped, and as an effect, which ends by itself at its end.
    Soundsystem_StopMusic(&music);
    Soundsystem_PlaySound(&music, 1);
    mix(2);
    Soundsystem_StopSound(&music);
    Soundsystem_PlaySound(&music, 0);
    mix(2);
    Soundsystem_DeleteSound(&music);
    check(soundsystem.numactive == 0, "a deleted sound is still active");
    return 0;
}

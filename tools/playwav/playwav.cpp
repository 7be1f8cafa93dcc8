// playwav: plays one WAV file through the sound system, the way the show
// plays its music, on the default wave-out device (or the one named).
//
//   playwav [--device=auto|alsa|silent|manual] [--seconds=N] FILE.wav
//
// The file is read through the core file system in directory mode, which
// looks names up in lower case: the file's own name must be lower case.

#include "core/corefile/corefile.h"
#include "platform/waveout.h"
#include "sound/coresound.h"
#include "platform/platform_time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// ---------------------------------------------------------------- constants

// A device that has taken no buffer for this long has stopped (the play
// position moves every 11.6 ms while it plays).
static const double kStallSeconds = 2.0;

// ---------------------------------------------------------------- internal functions

static void sleep_ms(int ms)
{
    platform_sleep_until_ns(platform_now_ns() + (uint64_t)ms * 1000000ull);
}

static int usage(void)
{
    fprintf(stderr, "usage: playwav [--device=auto|alsa|silent|manual] [--seconds=N] FILE.wav\n");
    return 2;
}

// ---------------------------------------------------------------- entry

int main(int argc, char** argv)
{
    const char* path = nullptr;
    double limit = 0.0;
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--device=", 9) == 0) {
            if (!waveout_setdevicebyname(argv[i] + 9))
                return usage();
        } else if (strncmp(argv[i], "--seconds=", 10) == 0) {
            limit = atof(argv[i] + 10);
        } else if (argv[i][0] == '-' || path) {
            return usage();
        } else {
            path = argv[i];
        }
    }
    if (!path)
        return usage();

    std::string dir = ".", name = path;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        dir = slash ? name.substr(0, slash) : "/";
        name = name.substr(slash + 1);
    }
    if (!corefile_mountimage(dir.c_str(), COREFILE_MOUNT_DIRECTORY)) {
        fprintf(stderr, "playwav: %s: cannot read the folder\n", dir.c_str());
        return 1;
    }

    Soundsystem_Init(44100, 16, 2);
    if (waveout_openhandles() == 0) {
        // Only a device chosen by name can fail to open; the default falls
        // back to the silent device.
        fprintf(stderr, "playwav: the %s device cannot be opened\n", waveout_devicename(waveout_getdevice()));
        Soundsystem_CloseAudio();
        return 1;
    }
    s_sound sound = s_sound();
    Soundsystem_LoadSound(name.c_str(), &sound);
    printf("\n");
    if (!sound.data) {
        fprintf(stderr, "playwav: %s: not a readable PCM WAV file (names are looked up in lower case)\n",
                path);
        Soundsystem_CloseAudio();
        return 1;
    }
    printf("playwav: %u frames, %u Hz, %u bits, %u channels on the %s device\n", sound.samples,
           sound.frequency, sound.bits, sound.channels, waveout_devicename(waveout_openeddevice()));

    Soundsystem_PlayMusic(&sound, 0);
    bool manual = waveout_openeddevice() == WAVEOUT_DEVICE_MANUAL;
    double start = platform_now_s();
    double moved = start;
    int32_t last = 0;
    int status = 0;
    // Music in stereo output is never stopped by the mixer; the play
    // position tells when the data has been played.
    while ((uint32_t)Soundsystem_GetSoundOffset(sound) < sound.samples) {
        double now = platform_now_s();
        if (limit > 0.0 && now - start >= limit)
            break;
        if (manual) {
            if (!waveout_manual_complete(1))
                break;
            continue;
        }
        sleep_ms(20);
        int32_t offset = Soundsystem_GetSoundOffset(sound);
        if (offset != last) {
            last = offset;
            moved = now;
        } else if (now - moved > kStallSeconds) {
            fprintf(stderr, "playwav: the device stopped taking sound\n");
            status = 1;
            break;
        }
    }
    printf("playwav: played %d frames in %.2f s\n", Soundsystem_GetSoundOffset(sound),
           platform_now_s() - start);
    Soundsystem_StopMusic(&sound);
    Soundsystem_CloseAudio();
    Soundsystem_DeleteSound(&sound);
    return status;
}

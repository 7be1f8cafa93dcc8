// The player: "Oskavelde" by Morvelt (2024).

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "demo/offline.h"
#include "demo/options.h"
#include "demo/show.h"
#include "gfx/gfx.h"
#include "platform/platform_sys.h"
#include "platform/waveout.h"
#include "platform/platform_time.h"
#include "sound/audiodriver_win32.h"

int main(int argc, char** argv)
{
    s_options options;
    char error[256];
    if (!options_parse(argc, argv, &options, error, sizeof error)) {
        fprintf(stderr, "oskav: %s\n", error);
        options_usage(stderr);
        return 2;
    }
    if (options.help) {
        options_usage(stdout);
        return 0;
    }
    if (options.version) {
        printf("oskav %s\n", OPTIONS_VERSION);
        return 0;
    }
    // Progress lines reach a log or pipe in order with anything else printed.
    platform_linebuffer(stdout);

    double t0 = platform_now_ms();
    // The executable itself, where a single-file show keeps its image.
    if (!ShowMount(options.data, options.image, platform_selfpath()))
        return 1;
    double mount_ms = platform_now_ms() - t0;

    if (options.timing) {
        ShowPrintTiming(stdout);
        return 0;
    }
    if (options.mode != OPTIONS_PLAY)
        return RunOffline(&options, mount_ms);

    waveout_setdevice(options.audio);
    ShowSetSize(options.width, options.height);
    int started = ShowStart(!options.windowed, nullptr);
    if (started != 0)
        return started == -2 ? 2 : 1;
    // Asked for by name, ALSA must play: without it the show's clock stands still.
    if (options.audio == WAVEOUT_DEVICE_WINMM && waveout_openeddevice() != WAVEOUT_DEVICE_WINMM) {
        printf("cannot play through winmm: no wave-out device could be opened (--audio silent plays without "
               "sound)\n");
        GFX_Terminate();
        return 1;
    }
    if (options.audio == WAVEOUT_DEVICE_ALSA && waveout_openeddevice() != WAVEOUT_DEVICE_ALSA) {
        printf("cannot play through ALSA: no sound device could be opened (--audio silent plays without "
               "sound)\n");
        GFX_Terminate();
        return 1;
    }
    // An author working from a folder sees saved files without a key.
    if (options.data != nullptr && !options.nowatch)
        ShowWatch(options.data);
    FILE* clocklog = nullptr;
    if (options.clocklog != nullptr) {
        clocklog = fopen(options.clocklog, "w");
        if (clocklog == nullptr) {
            printf("cannot write the clock log %s: %s\n", options.clocklog, strerror(errno));
            GFX_Terminate();
            return 1;
        }
        fprintf(clocklog, "# oskav clock log: device=%s rate=%d\n",
                waveout_devicename(waveout_openeddevice()), DEMOTIMING_RATE);
        fprintf(clocklog, "# mono_ns music_frames heard_frames unheard_frames event\n");
        fprintf(clocklog, "# underruns 0\n");
    }

    // Frames are drawn at the display clock: smooth, and in step with the
    // music as heard.
    ShowUseDisplayClock(true);
    if (options.event >= 0)
        ShowSeekEvent(options.event);
    unsigned long long logged_underruns = 0;
    while (!GFX_WindowShouldClose()) {
        ShowPollWatch();
        ShowFrame(-1);
        if (clocklog != nullptr) {
            ShowWriteClockLine(clocklog);
            // Each underrun as it is recovered: a run that is killed keeps it.
            unsigned long long underruns = audiodriver_underruns();
            if (underruns != logged_underruns) {
                logged_underruns = underruns;
                fprintf(clocklog, "# underruns %llu\n", underruns);
                fflush(clocklog);
            }
        }
        GFX_SwapBuffers();
    }
    if (clocklog != nullptr)
        fclose(clocklog);
    if (unsigned long long underruns = audiodriver_underruns())
        printf("sound: %llu underrun%s, %srecovered\n", underruns, underruns == 1 ? "" : "s",
               underruns == 1 ? "" : "each ");
    GFX_Terminate();
    return 0;
}

// libFuzzer harness: the timing script reader and the evaluation of what it
// loaded. Each input is written as "timing.dat" into a directory mounted as
// the file system's root and read the way the show reads it; the table is
// then evaluated around every loaded start and at the clock's extremes.

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/corefile/corefile.h"
#include "demo/demotiming.h"

namespace {

std::string scriptdir;   // the mounted temporary directory
std::string scriptpath;  // scriptdir + "/timing.dat"

// Durations (script units) of the show's ten transitions; the flash is an
// impact, centred on its event's start.
const int kShowDurations[10] = {0, 32, 8, 4, 8, 8, 16, 16, 16, 14};
const int kShowImpact = 2;

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "fuzz_timing: %s\n", what);
        abort();
    }
}

void removedir()
{
    unlink(scriptpath.c_str());
    rmdir(scriptdir.c_str());
}

void evaluate(long position, int divider)
{
    UpdateDemoTiming(position, divider);
    check(demo.currentevent >= 0 && demo.currentevent < demo.numevents + (demo.numevents == 0),
          "current event outside the loaded events");
    check(demo.nextevent == demo.currentevent + 1 && demo.nextevent < TIMING_MAXEVENTS,
          "next event outside the table");
    check(demo.blend >= 0.0f && demo.blend <= 1.0f, "blend outside 0 to 1");
    int s = demo.events[demo.currentevent].state;
    check(s >= -1 && s < TIMING_MAXSTATES, "state outside the event's states");
    check(demo.currenttransition >= 0 && demo.currenttransition < TIMING_MAXTRANSITIONS,
          "transition outside the table");
    check(!demo.afterstart || (demo.currenttransition == demo.events[demo.currentevent].transition &&
                               demo.transitions[demo.currenttransition].placement == TIMING_IMPACT),
          "running on past a start without an impact into the current event");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/oskav-fuzz-timing-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    scriptdir = pattern;
    scriptpath = scriptdir + "/timing.dat";
    atexit(removedir);

    // Mounting scans the directory and moves the working directory meanwhile.
    char cwd[4096];
    check(getcwd(cwd, sizeof cwd) != nullptr, "getcwd failed");
    check(corefile_mountimage(scriptdir.c_str(), COREFILE_MOUNT_DIRECTORY) == 1, "mount failed");
    check(chdir(cwd) == 0, "chdir failed");

    // The loader echoes every line; libFuzzer reports on standard error.
    check(freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(scriptpath.c_str(), "wb");
    check(f != nullptr, "cannot write the script");
    check(fwrite(data, 1, size, f) == size, "cannot write the script");
    fclose(f);

    memset(&demo, 0, sizeof demo);
    for (int i = 0; i < 10; i++)
        AddTransition(i, kShowDurations[i], 0, 0.9f, 0.0f, i == kShowImpact ? TIMING_IMPACT : TIMING_LEADIN);
    InitTiming();
    LoadTiming("timing.dat");

    check(demo.numevents >= 0 && demo.numevents < TIMING_MAXEVENTS, "event count outside the table");
    for (int i = 0; i < TIMING_MAXEVENTS; i++) {
        check(demo.events[i].numstates >= 0 && demo.events[i].numstates <= TIMING_MAXSTATES,
              "state count outside the event");
        check(demo.events[i].transition >= 0 && demo.events[i].transition < demo.numtransitions,
              "unregistered transition stored");
    }

    const int divider = 1504;
    for (int i = 0; i < demo.numevents; i++) {
        long start = demo.events[i].start;
        for (long t = start - 1; t <= start + 1; t++) {
            evaluate(t, 1);
            evaluate(t * divider, divider);
        }
    }
    const long positions[] = {0, -1, 1, INT_MAX, INT_MIN};
    const int dividers[] = {1, divider, 0, -1, INT_MAX, INT_MIN};
    for (long p : positions)
        for (int d : dividers)
            evaluate(p, d);
    return 0;
}

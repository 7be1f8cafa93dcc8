#pragma once
// The figures of clockcheck: how steadily the player's picture clock moves
// (from its clock log, `oskav --clock-log FILE`) and, given a recording of
// what the sound device played with the monotonic time of each read, how far
// the picture runs ahead of the sound. Pure functions on memory; the program
// (clockcheck.cpp) reads the files.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// One drawn frame of the clock log.
struct s_clockframe {
    int64_t ns;      // CLOCK_MONOTONIC when the frame's time was taken
    double music;    // music position the frame is drawn at, in sample frames
    double heard;    // position read from the sound at that moment
    double unheard;  // frames the device reported not yet heard
    int event;       // the show's current event
};

struct s_clocklog {
    std::vector<s_clockframe> frames;
    std::string device;  // from the header, "" when not given
    int rate;            // sample frames a second (44100 unless the header says)
    int underruns;       // from "# underruns N", -1 when the log has none
};

// Reads a clock log's text. Lines starting with '#' are comments (the header
// gives device= and rate=, "# underruns N" the underruns), blank lines are
// skipped. Returns false with the line number and reason in why when a line
// is not five numbers.
bool clockcheck_parselog(const std::string& text, s_clocklog* log, std::string* why);

// Frame-to-frame figures of the picture clock, over the part of the log
// where the music moves (from the first frame whose position changes to the
// last): each step's error is the step of the music position in ms minus
// the wall-clock step between the same two frames.
struct s_clockfigures {
    size_t frames;           // frames in the log
    double seconds;          // wall time from the first frame to the last
    size_t steps;            // steps measured
    double frame_median_ms;  // wall time between frames: the median
    double frame_max_ms;     // and the longest
    double err_median_ms;
    double err_sd_ms;      // standard deviation (of the whole population)
    double err_p99_ms;     // 99th percentile of the absolute error
    double err_max_ms;     // largest absolute error
    size_t stills;         // steps where the music position did not move
    size_t backward;       // steps where it went back
    size_t freezes;        // runs of unmoving frames that stood longer than kClockcheckFreezeMs
    double freeze_max_ms;  // the longest such run (0 when none)
};

// A picture that stands still longer than this is a freeze a viewer sees.
constexpr double kClockcheckFreezeMs = 100.0;

void clockcheck_clockfigures(const s_clocklog& log, s_clockfigures* fig);

// The recording: interleaved 16-bit stereo frames as the sound's monitor
// played them, and the stamps of the reads that brought them in (the
// monotonic time right after each read and the total bytes so far).
struct s_stamp {
    int64_t ns;
    int64_t bytes;
};

// Reads a stamps file's text ("NS BYTES" per line). Returns false with the
// reason in why on a malformed line or bytes that go back.
bool clockcheck_parsestamps(const std::string& text, std::vector<s_stamp>* stamps, std::string* why);

struct s_syncfigures {
    size_t windows;         // recording windows inside the log's time span
    size_t matched;         // of them, found in the song
    double lead_median_ms;  // picture position minus heard position
    double lead_p5_ms;
    double lead_p95_ms;
    size_t dropouts;    // stretches of silence or unmatched sound while the music plays
    double dropout_ms;  // their total length
    double drift_ppm;   // slope of the heard position against monotonic time, minus 1
};

// Samples a matching window holds, and the correlation it needs to count
// as found.
constexpr int kClockcheckWindow = 2048;
constexpr double kClockcheckMatch = 0.99;

// song and recording: interleaved stereo 16-bit frames (songframes and
// recframes of them). Windows of kClockcheckWindow frames of the recording
// are found in the song by normalised cross-correlation of their shape,
// searched near where the previous window was found, or, for the first one
// and after a miss, within a few seconds of where the picture was at the
// time. A recording that is digital silence all through the log gives one
// dropout as long as the log, and NAN for the lead and the drift. Returns
// false with the reason when sound was recorded but none of it matched.
bool clockcheck_syncfigures(const s_clocklog& log, const int16_t* song, size_t songframes,
                            const int16_t* recording, size_t recframes, const std::vector<s_stamp>& stamps,
                            s_syncfigures* fig, std::string* why);

// The music position the picture was at, at monotonic time ns: linear
// between the log's frames. Returns false outside the log's span.
bool clockcheck_pictureat(const s_clocklog& log, int64_t ns, double* position);

// The monotonic time at which recording frame f reached the monitor, from
// the stamps: a read's stamp is when its last frame arrived, the frames
// before it one sample period apart; of the reads within a short span
// around f, the least delayed one is taken. Returns false outside the stamps.
bool clockcheck_recordtime(const std::vector<s_stamp>& stamps, int rate, double f, double* ns);

// p-th quantile (0..1) of values, linear between order statistics; 0 when
// empty. Sorts values.
double clockcheck_quantile(std::vector<double>& values, double p);

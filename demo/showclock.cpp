// The display clock: the monotonic clock steered toward the music as heard.

#include "demo/showclock.h"

#include "demo/demotiming.h"

// ---------------------------------------------------------------- constants

static const double kNsPerSecond = 1e9;
// The error left to the steering; past it ahead, the clock takes the heard
// position at once, and past it behind (the sound stalled), it stands still.
static const double kSnapSeconds = 0.08;
// The time over which the steering closes an error, and the largest change
// of pace it may make for it (2% of a 16.7 ms frame step: 0.33 ms).
static const double kSteerSeconds = 0.5;
static const double kMaxSteer = 0.02;
// A heard position this far behind without a seek being announced is a
// seek all the same (the music was moved by someone else): taken at once.
static const double kJumpBackSeconds = 1.0;
// Longest wait for the sound after a seek or a resume: a device that never
// plays the target leaves the clock on the heard position after this.
static const double kHoldSeconds = 1.0;

// ---------------------------------------------------------------- module state

static bool clock_started = false;
static bool clock_paused = false;
static bool clock_holding = false;  // standing at clock_frames until the sound reaches it
static double clock_frames = 0;     // the position of the last update
static uint64_t clock_at = 0;       // the time of the last update
static uint64_t clock_holdsince = 0;
static bool clock_holdstarted =
    false;  // clock_holdsince is set (a hold begun before the first update is not)

// ---------------------------------------------------------------- internal functions

static void hold(double frames)
{
    clock_frames = frames;
    clock_holding = true;
    clock_holdstarted = false;
}

// ---------------------------------------------------------------- public functions

void ShowClock_Reset()
{
    clock_started = false;
    clock_paused = false;
    clock_holding = false;
    clock_frames = 0;
    clock_at = 0;
}

void ShowClock_Jump(double frames)
{
    hold(frames);
}

void ShowClock_Pause()
{
    clock_paused = true;
}

void ShowClock_Resume()
{
    clock_paused = false;
    hold(clock_frames);
}

double ShowClock_Update(uint64_t now, double heard)
{
    if (!clock_started) {
        clock_started = true;
        clock_at = now;
        if (!clock_holding)
            hold(heard);
    }
    double dt = now > clock_at ? (double)(now - clock_at) / kNsPerSecond : 0.0;
    clock_at = now;
    if (clock_paused)
        return clock_frames;

    if (clock_holding) {
        if (!clock_holdstarted) {
            clock_holdsince = now;
            clock_holdstarted = true;
        }
        bool waited = (double)(now - clock_holdsince) / kNsPerSecond > kHoldSeconds;
        if (heard > clock_frames || waited) {
            clock_holding = false;
            clock_frames = heard;
        }
        return clock_frames;
    }

    const double rate = DEMOTIMING_RATE;
    double advance = dt * rate;
    double predicted = clock_frames + advance;
    double error = heard - predicted;
    if (error > kSnapSeconds * rate || error < -kJumpBackSeconds * rate) {
        clock_frames = heard;
    } else if (error < -kSnapSeconds * rate) {
        // The sound stalled (an underrun, a device catching up): the picture
        // holds its place until the sound comes within reach again.
    } else {
        double correction = error * (dt < kSteerSeconds ? dt / kSteerSeconds : 1.0);
        double most = advance * kMaxSteer;
        if (correction > most)
            correction = most;
        if (correction < -most)
            correction = -most;
        clock_frames = predicted + correction;
    }
    return clock_frames;
}

double ShowClock_Frames()
{
    return clock_frames;
}

#pragma once
// The display clock: the music position a live frame is drawn at.
//
// The sound tells where the music is as heard, but only as finely as its
// device reports it (whole mixer buffers on some, a few milliseconds of
// jitter on others), so a picture drawn at the raw position moves unevenly.
// The display clock runs on the monotonic clock between frames and is
// steered gently toward the heard position (a correction of at most
// kMaxSteer of its pace), so that over any stretch it neither gains nor
// loses against the sound. It never steps backwards while the music
// plays; it takes the heard position at once when the two drift apart by
// more than a threshold, and it is told of seeks and pauses, which it
// takes at once: a seek moves the picture to its target now, and the
// picture waits there until the sound from the target is heard.
//
// Offline rendering does not use it: its frames are timed by the music
// alone. Main thread; times in nanoseconds of a monotonic time line, music
// positions in sample frames at DEMOTIMING_RATE.

#include <stdint.h>

// Forgets everything: the next update takes the heard position as it is
// and waits there until the sound moves on from it.
void ShowClock_Reset();
// The music was moved to frames (a seek or a loop): the clock stands there
// from now until the heard position reaches it.
void ShowClock_Jump(double frames);
// The music paused: the clock stands still from now.
void ShowClock_Pause();
// The music resumed, or its relation to the picture changed (the tempo):
// the clock takes the heard position at once when it is ahead, and
// otherwise waits where it is until the sound catches up.
void ShowClock_Resume();
// Once a frame: the position the frame is drawn at, from the time now and
// the music's heard position at that time.
double ShowClock_Update(uint64_t now, double heard);
// The position the last update gave.
double ShowClock_Frames();

#pragma once
// The show's running order: the timing script "timing.dat", the transition
// table, and the per-frame evaluation that turns the music's play position
// into the current and next event, their states and the transition blend.
//
// Time units: the script counts in script units; the event table stores every
// time doubled (stored units). One stored unit is about one row of music.
//
// Threads: everything here runs on the main thread (start-up, frame loop and
// the key callback); nothing locks.

#include <stdint.h>

// ---------------------------------------------------------------- constants

#define TIMING_MAXEVENTS      256
#define TIMING_MAXSTATES      32
#define TIMING_MAXTRANSITIONS 64

// ---------------------------------------------------------------- types

struct s_event {
    int start;  // stored units (2 x the script value)
    int numstates;
    int states[TIMING_MAXSTATES];  // start of each state relative to start, stored units
    int state;                     // current state, -1 while none has begun
    float statetime;               // stored units since the current state began
    int transition;                // index into demo.transitions of the way into this event
};

// Where a transition lies against the start of the event it leads into.
enum {
    TIMING_LEADIN = 0,  // over the units just before the start, ending on it
    TIMING_IMPACT = 1,  // its middle on the start: half before, half after
};

struct s_transition {
    int shader;         // shader program handle
    int duration;       // stored units (2 x the script value)
    int mode;           // handed to the transition shader as "mode"
    float smoothwidth;  // width of the eased middle part of the blend
    float custom;       // handed to the transition shader as "custom"
    int placement;      // TIMING_LEADIN or TIMING_IMPACT
};

struct s_demo {
    s_event events[TIMING_MAXEVENTS];
    s_transition transitions[TIMING_MAXTRANSITIONS];
    int numevents;
    int numtransitions;
    int position;           // play position of the last evaluation (music frames / 2)
    int time;               // timing clock, stored units
    int divider;            // clock divider of the last evaluation
    int currentevent;       // track 0
    int nextevent;          // track 1, currentevent + 1
    int currenttransition;  // the transition in progress: the one leading into nextevent, or
                            // an impact into currentevent that runs on past its start
    float blend;            // progress of that transition, 0 to 1
    int afterstart;         // 1 while an impact runs on past the start of currentevent: the
                            // outgoing scene is gone, and both of its pictures are the current one
};

// ---------------------------------------------------------------- state

extern s_demo demo;

// ---------------------------------------------------------------- the clock
//
// The show's only clock is the music's play position, in sample frames at
// DEMOTIMING_RATE. The timing's clock counts half-frames divided by half a
// row, so one tick is one stored unit (about one row of music), and a script
// unit is two rows. A row's length follows the tempo: a pattern of 64 rows
// lasts (2 x tempo) x 44100 / 60 frames, growing with the tempo value (the
// script's numbers are laid out on that scale). Every conversion between
// frames, ticks, seconds and event starts is here.

enum { DEMOTIMING_RATE = 44100, DEMOTIMING_PATTERNROWS = 64 };
#define DEMOTIMING_STARTBPM 131.0f

extern float DEMOTIMING_BPM;          // tempo; DEMOTIMING_STARTBPM at start, the keys change it
extern float DEMOTIMING_PATTERNTIME;  // music frames per pattern, from the tempo
extern float DEMOTIMING_ROWTIME;      // music frames per row

// Recomputes DEMOTIMING_PATTERNTIME and DEMOTIMING_ROWTIME from the tempo
// (single precision, as the script's layout expects) and returns the timing
// clock's divider, half a row in frames, truncated.
int UpdateTempo();
// Evaluates the timing at the music's play position (sample frames) with
// the current tempo: UpdateDemoTiming(frames / 2, divider).
void UpdateTimingAt(int64_t frames);
// The first sample frame at which the clock reads a time of units (stored
// units) at the current tempo: where the show switches to what starts then.
// 0 for a time before the music's beginning.
uint64_t TimingFrames(double units);
// The sample frame at which event index starts, as the clock switches to
// it (TimingFrames of its stored start): a seek there lands on the switch.
uint64_t EventStartFrames(int index);
// Seconds of a count of sample frames.
double FramesToSeconds(int64_t frames);
// The length of transition index in sample frames at the current tempo, on
// the clock's scale (TimingFrames).
double TransitionFrames(int index);
// How much of transition index lies before its event's start and how much
// after it, in sample frames (TransitionFrames split by its placement).
double TransitionFramesBefore(int index);
double TransitionFramesAfter(int index);

// ---------------------------------------------------------------- script

// numevents and currentevent to 0; the transition table stays.
void InitTiming();
// Appends an event with start (script units) and the transition leading into
// it. states, state and statetime of the slot keep what they held. An
// unregistered transition is replaced by 0 (a hard cut); a full table or a
// start that cannot be doubled leaves the table alone. Both print one line.
void AddEventTime(int start, int transition);
// Appends a state at the absolute time (script units) to event slot event,
// relative to that slot's stored start. statenumber is not used. An event
// outside the table, a full state list or an offset that does not fit is
// ignored with one line.
void AddEventState(int time, int event, int statenumber);
// Reads the script name through the core file system and rebuilds the event
// table from slot 0. A script that cannot be opened leaves everything as it
// was. Lines that cannot be stored are skipped with one line each.
void LoadTiming(const char* name);

// ---------------------------------------------------------------- evaluation

// Appends a transition; duration is in script units and stored doubled.
// placement: TIMING_LEADIN or TIMING_IMPACT (anything else is a lead-in).
// A full table ignores the call with one line.
void AddTransition(int shader, int duration, int mode, float smoothwidth, float custom, int placement);
// Evaluates the timing at the play position (a 32-bit count: music frames / 2)
// with the clock divider (half a row in frames); writes the results into demo.
// A lead-in's blend follows the integer clock and reaches 1 at its event's
// start. An impact's blend follows the clock's fraction, so that its middle
// (0.5, where the scene changes) is the one moment of the event's start: it
// rises to 0.5 over the half before the start, as the transition into the
// next event, and on from 0.5 to 1 over the half after, as the transition
// into the current event (afterstart 1), taking precedence over a transition
// out of it that would already have begun.
void UpdateDemoTiming(long position, int divider);
// The last event in table order whose start is at or before time; 0 if none.
int GetTimingEvent(int time);
// The last state of event whose absolute start is at or before time; -1 if
// none has begun or event is not a loaded event.
int GetTimingState(int time, int event);

// (x - a) / (b - a), not clamped.
float step(float a, float b, float x);
// Hermite ease of step(a, b, x) clamped to 0..1; a quotient that is not a
// number counts as 0.
float smoothstep(float a, float b, float x);

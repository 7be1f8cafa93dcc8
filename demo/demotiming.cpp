#include "demo/demotiming.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/corefile/corefile.h"

// ---------------------------------------------------------------- constants

// The evaluation reads the slot after the current event as the next event,
// so the last slot never holds a loaded event.
static const int kMaxLoaded = TIMING_MAXEVENTS - 1;
// Line and word buffers of the script reader; a longer line is split.
static const int kLineSize = 256;

// ---------------------------------------------------------------- types

// What one load of a script carries from one line to the next.
struct s_scriptload {
    const char* name;
    int line;          // number of the line being read, from 1
    int event[4];      // eventindex, start, third, transition of the last stored event line
    int state[2];      // statenumber, stateoffset of the last stored state line
    bool haveevent;    // event[] holds numbers: an event line of this load was stored
    bool havestate;    // state[] holds numbers
    bool eventstored;  // the most recent event line was stored, so states may follow
};

// ---------------------------------------------------------------- module state

// The timing record: event and transition tables and the evaluation's results.
s_demo demo;
float DEMOTIMING_BPM = DEMOTIMING_STARTBPM;
float DEMOTIMING_PATTERNTIME;
float DEMOTIMING_ROWTIME;

// ---------------------------------------------------------------- internal functions

static bool registered(int transition)
{
    return transition >= 0 && transition < demo.numtransitions;
}

// Why an event with this start (script units) cannot be appended; null if it can.
static const char* eventrejection(int start)
{
    if (demo.numevents < 0 || demo.numevents >= kMaxLoaded)
        return "the event table holds at most 255 events";
    if (start < INT_MIN / 2 || start > INT_MAX / 2)
        return "its start does not fit the table once doubled";
    return nullptr;
}

// Why a state at time (script units) cannot be appended to event; null if it can.
static const char* staterejection(long long time, int event)
{
    if (event < 0 || event >= TIMING_MAXEVENTS)
        return "its event index is outside 0 to 255";
    const s_event* e = &demo.events[event];
    if (e->numstates < 0 || e->numstates >= TIMING_MAXSTATES)
        return "its event holds 32 states already";
    long long offset = 2 * time - e->start;
    if (offset < INT_MIN || offset > INT_MAX)
        return "its offset does not fit the table";
    return nullptr;
}

// Truncation toward zero as a plain conversion does it; a quotient beyond the
// int range (a divider of 0, or a position far past the show) saturates and
// one that is not a number gives 0, where a plain conversion is undefined.
static int toclock(float q)
{
    if (std::isnan(q))
        return 0;
    if (q >= 2147483648.0f)
        return INT_MAX;
    if (q < -2147483648.0f)
        return INT_MIN;
    return (int)q;
}

// The record of transition index when it is a registered impact of some
// length, else null.
static const s_transition* impact(int index)
{
    if (!registered(index) || index >= TIMING_MAXTRANSITIONS)
        return nullptr;
    const s_transition* t = &demo.transitions[index];
    return t->placement == TIMING_IMPACT && t->duration > 0 ? t : nullptr;
}

// Absolute start of a state in stored units. Summed in 64 bits: both terms
// fit an int, their sum need not.
static float statebase(const s_event* e, int offset)
{
    return (float)((long long)e->start + offset);
}

static void eventline(s_scriptload* ls, const char* line)
{
    char word[kLineSize];
    memset(word, 0, sizeof word);
    int n[4];
    memcpy(n, ls->event, sizeof n);
    int numbers = sscanf(line, "%s %d %d %d %d", word, &n[0], &n[1], &n[2], &n[3]) - 1;

    ls->eventstored = false;
    if (numbers < 4 && !ls->haveevent) {
        printf("%s:%d: event line skipped: it lacks numbers that no earlier event line gave\n", ls->name,
               ls->line);
        return;
    }
    if (n[0] < 0 || n[0] >= TIMING_MAXEVENTS) {
        printf("%s:%d: event line skipped: its event index %d is outside 0 to 255\n", ls->name, ls->line,
               n[0]);
        return;
    }
    if (const char* why = eventrejection(n[1])) {
        printf("%s:%d: event line skipped: %s\n", ls->name, ls->line, why);
        return;
    }

    memcpy(ls->event, n, sizeof n);
    ls->haveevent = true;
    printf("- event: %d %d %d %d\n", n[0], n[1], n[2], n[3]);
    int transition = n[3];
    if (!registered(transition)) {
        printf("%s:%d: event %d: transition %d is not registered, using 0 (a hard cut)\n", ls->name, ls->line,
               n[0], transition);
        transition = 0;
    }
    AddEventTime(n[1], transition);
    ls->eventstored = true;
}

static void stateline(s_scriptload* ls, const char* line)
{
    char word[kLineSize];
    memset(word, 0, sizeof word);
    int n[2];
    memcpy(n, ls->state, sizeof n);
    int numbers = sscanf(line, "%s %d %d ", word, &n[0], &n[1]) - 1;

    if (!ls->eventstored) {
        printf("%s:%d: state line skipped: no stored event line above it\n", ls->name, ls->line);
        return;
    }
    if (numbers < 2 && !ls->havestate) {
        printf("%s:%d: state line skipped: it lacks numbers that no earlier state line gave\n", ls->name,
               ls->line);
        return;
    }
    long long time = (long long)n[1] + ls->event[1];
    const char* why = nullptr;
    if (time < INT_MIN || time > INT_MAX)
        why = "its time does not fit the table";
    else
        why = staterejection(time, ls->event[0]);
    if (why) {
        printf("%s:%d: state line skipped: %s\n", ls->name, ls->line, why);
        return;
    }

    memcpy(ls->state, n, sizeof n);
    ls->havestate = true;
    printf("- state: %d %d\n", n[0], n[1]);
    AddEventState((int)time, ls->event[0], n[0]);
}

// ---------------------------------------------------------------- public functions

void InitTiming()
{
    demo.numevents = 0;
    demo.currentevent = 0;
}

void AddEventTime(int start, int transition)
{
    if (const char* why = eventrejection(start)) {
        printf("timing: event at %d not added: %s\n", start, why);
        return;
    }
    if (!registered(transition)) {
        printf("timing: event at %d: transition %d is not registered, using 0 (a hard cut)\n", start,
               transition);
        transition = 0;
    }
    s_event* e = &demo.events[demo.numevents];
    e->start = 2 * start;
    e->numstates = 0;
    e->transition = transition;
    demo.numevents++;
}

void AddEventState(int time, int event, int statenumber)
{
    (void)statenumber;
    if (const char* why = staterejection(time, event)) {
        printf("timing: state at %d of event %d not added: %s\n", time, event, why);
        return;
    }
    s_event* e = &demo.events[event];
    // The offset fits (checked above) even where twice the time alone does not.
    e->states[e->numstates] = (int)(2LL * time - e->start);
    e->numstates++;
}

void LoadTiming(const char* name)
{
    s_corefile handle;
    if (!corefile_open(name, &handle, 0))
        return;
    printf("load timing %s, size: %d\n", name, handle.size);
    demo.numevents = 0;

    s_scriptload ls;
    memset(&ls, 0, sizeof ls);
    ls.name = name;

    // Reads stop at the script's size. Inside an image the line reader would
    // otherwise run on into the next file's bytes: for a last line without a
    // line break, and for an empty script, whose one line would come
    // entirely from the next file.
    for (;;) {
        int done = corefile_tell(&handle);
        if (done < 0 || done >= handle.size)
            break;
        int left = handle.size - done;
        char line[kLineSize];
        memset(line, 0, sizeof line);
        corefile_gets(line, left < kLineSize ? left + 1 : kLineSize, &handle);
        ls.line++;
        // A reader that does not move on (a read error) would never reach the end.
        if (corefile_tell(&handle) <= done)
            break;

        char word[kLineSize];
        memset(word, 0, sizeof word);
        sscanf(line, "%s", word);
        if (strcmp(word, "event") == 0)
            eventline(&ls, line);
        else if (strcmp(word, "state") == 0)
            stateline(&ls, line);

        if (corefile_feof(&handle))
            break;
    }
    corefile_close(&handle);
}

void AddTransition(int shader, int duration, int mode, float smoothwidth, float custom, int placement)
{
    if (demo.numtransitions < 0 || demo.numtransitions >= TIMING_MAXTRANSITIONS) {
        printf("timing: transition not added: the table holds at most 64 transitions\n");
        return;
    }
    if (duration < INT_MIN / 2 || duration > INT_MAX / 2) {
        printf("timing: transition not added: duration %d does not fit once doubled\n", duration);
        return;
    }
    s_transition* t = &demo.transitions[demo.numtransitions];
    t->shader = shader;
    t->duration = 2 * duration;
    t->mode = mode;
    t->smoothwidth = smoothwidth;
    t->custom = custom;
    t->placement = placement == TIMING_IMPACT ? TIMING_IMPACT : TIMING_LEADIN;
    demo.numtransitions++;
}

void UpdateDemoTiming(long position, int divider)
{
    // The play position is a 32-bit count; the clock is kept in single
    // precision, so the state times move in float steps.
    int32_t pos = (int32_t)position;
    float q = (float)((double)pos / divider);

    demo.position = pos;
    demo.time = toclock(q);
    demo.divider = divider;

    demo.currentevent = GetTimingEvent(demo.time);
    demo.nextevent = demo.currentevent + 1;
    s_event* current = &demo.events[demo.currentevent];
    s_event* next = &demo.events[demo.nextevent];

    demo.currenttransition = next->transition;
    demo.afterstart = 0;
    float length = 0.0f;
    if (demo.currenttransition >= 0 && demo.currenttransition < TIMING_MAXTRANSITIONS)
        length = (float)demo.transitions[demo.currenttransition].duration;
    const s_transition* into = impact(current->transition);
    const s_transition* ahead = impact(next->transition);

    int s = GetTimingState(demo.time, demo.currentevent);
    current->state = s;
    next->state = 0;

    // Before its first state an event's state time runs from its start.
    current->statetime = q - statebase(current, s >= 0 ? current->states[s] : 0);
    next->statetime = q - statebase(next, next->numstates > 0 ? next->states[0] : 0);

    // The blend follows the integer clock, so it rises in whole ticks. fmin
    // and fmax drop a NaN operand: 0/0 at the start of a zero-length
    // transition becomes 1, and a hard cut is 0 before the start, 1 from it.
    float nextstart = (float)next->start;
    float blend = step(nextstart - length, nextstart, (float)demo.time);
    // An impact follows the clock's fraction, its middle on its event's
    // start: the one into the current event while it runs on past the
    // start, else the one into the next event as it comes.
    float currentstart = (float)current->start;
    if (into != nullptr && q >= currentstart && q < currentstart + 0.5f * (float)into->duration) {
        demo.currenttransition = current->transition;
        demo.afterstart = 1;
        float half = 0.5f * (float)into->duration;
        blend = step(currentstart - half, currentstart + half, q);
    } else if (ahead != nullptr) {
        float half = 0.5f * (float)ahead->duration;
        blend = step(nextstart - half, nextstart + half, q);
    }
    blend = std::fmin(blend, 1.0f);
    blend = std::fmax(blend, 0.0f);
    demo.blend = blend;
}

int GetTimingEvent(int time)
{
    int count = demo.numevents < kMaxLoaded ? demo.numevents : kMaxLoaded;
    int found = 0;
    for (int i = 0; i < count; i++) {
        if (demo.events[i].start <= time)
            found = i;
    }
    return found;
}

int GetTimingState(int time, int event)
{
    if (event < 0 || event >= demo.numevents || event >= TIMING_MAXEVENTS)
        return -1;
    const s_event* e = &demo.events[event];
    int count = e->numstates < TIMING_MAXSTATES ? e->numstates : TIMING_MAXSTATES;
    int found = -1;
    for (int i = 0; i < count; i++) {
        if ((long long)e->start + e->states[i] <= time)
            found = i;
    }
    return found;
}

float step(float a, float b, float x)
{
    return (x - a) / (b - a);
}

float smoothstep(float a, float b, float x)
{
    // fmax first, then fmin, each dropping a NaN operand: a NaN quotient ends at 0.
    float t = std::fmax(step(a, b, x), 0.0f);
    t = std::fmin(t, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// ---------------------------------------------------------------- the clock

int UpdateTempo()
{
    DEMOTIMING_PATTERNTIME = (DEMOTIMING_BPM + DEMOTIMING_BPM) * DEMOTIMING_RATE / 60;
    DEMOTIMING_ROWTIME = DEMOTIMING_PATTERNTIME / DEMOTIMING_PATTERNROWS;
    return (int)(DEMOTIMING_ROWTIME / 2.0);
}

void UpdateTimingAt(int64_t frames)
{
    int divider = UpdateTempo();
    // The position handed on is a 32-bit count of half-frames.
    UpdateDemoTiming((long)((int32_t)frames / 2), divider);
}

uint64_t TimingFrames(double units)
{
    // The clock reads units once the half-frame count reaches units times
    // the divider (UpdateTimingAt), at the first sample frame of
    // 2 x units x divider. A time before the music's beginning (a negative
    // start, or a tempo taken to zero or below) is the beginning.
    int divider = (int)(DEMOTIMING_ROWTIME / 2.0);
    double at = 2.0 * units * divider;
    if (!(at > 0))
        return 0;
    return at < 1.8e19 ? (uint64_t)std::ceil(at) : 0;
}

uint64_t EventStartFrames(int index)
{
    if (index < 0 || index >= TIMING_MAXEVENTS)
        return 0;
    return TimingFrames((double)demo.events[index].start);
}

double FramesToSeconds(int64_t frames)
{
    return (double)frames / DEMOTIMING_RATE;
}

double TransitionFrames(int index)
{
    if (index < 0 || index >= demo.numtransitions)
        return 0;
    return (double)TimingFrames((double)demo.transitions[index].duration);
}

double TransitionFramesBefore(int index)
{
    if (index < 0 || index >= demo.numtransitions)
        return 0;
    const s_transition* t = &demo.transitions[index];
    if (t->placement != TIMING_IMPACT)
        return TransitionFrames(index);
    return (double)TimingFrames(0.5 * t->duration);
}

double TransitionFramesAfter(int index)
{
    return TransitionFrames(index) - TransitionFramesBefore(index);
}

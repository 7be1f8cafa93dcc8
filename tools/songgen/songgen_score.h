#pragma once
// The song description: a text score of settings, instruments, patterns and
// an arrangement of sections, and its parser. The format, line by line
// (a word starting with '#' begins a comment; words are separated by blanks):
//
//   include FILE                   another score file, relative to this one
//                                  unless its path is absolute
//   song                           starts the song settings block
//   instrument NAME                starts an instrument block
//   KEY VALUE [KEY VALUE ...]      settings of the current block
//   pattern NAME BARS [drums]      starts a pattern of BARS x steps_per_bar steps
//   TOKEN ...                      its steps (see below), over as many lines as needed
//   section NAME BARS [scene N]    starts a section of the arrangement
//   play INSTRUMENT REF ...        the patterns an instrument plays, bar after
//                                  bar, repeated from the start to fill the section
//   auto INSTRUMENT PARAM FROM TO [BAR0 BAR1]
//                                  ramps a multiplier (gain, cutoff, reverb,
//                                  delay) over the section or bars BAR0..BAR1
//
// Pattern steps of a melodic pattern: a note ("d3", "a#2", "bb4"), a chord
// ("d3+f3+a3"), "-" holds the step before, "." is silence. A note may end in
// ":V" for its velocity in tenths (":6" = 0.6; the default is 0.8). "TOKEN*N"
// repeats a token N times. A drum pattern is written as characters, one per
// step: "X" 1.0, "x" 0.75, "o" 0.5, "r" two quick hits, "." silence.
// A pattern reference is NAME, NAME+N or NAME-N (transposed by N semitones),
// optionally followed by "*N" for N repeats; "_" is a silent bar.

#include <string>
#include <vector>

#include "tools/songgen/songgen_dsp.h"

// ---------------------------------------------------------------- constants

enum {
    SG_KIND_SYNTH = 0,
    SG_KIND_KICK,
    SG_KIND_SNARE,
    SG_KIND_HAT,
    SG_KIND_CLAP,
    SG_KIND_TICK,
    SG_KIND_SHAKER,
};

enum {
    SG_PARAM_GAIN = 0,
    SG_PARAM_CUTOFF,
    SG_PARAM_REVERB,
    SG_PARAM_DELAY,
    SG_NUMPARAMS,
};

#define SG_MAXCHORD 6

// ---------------------------------------------------------------- types

struct sg_instrument {
    std::string name;
    int kind;
    // synth voice
    int wave;
    int unison;         // oscillators per note
    float detune;       // cents between the outermost unison oscillators
    float spread;       // stereo width of the unison oscillators, 0..1
    float pulsewidth;   // square wave duty, 0..1
    float sub;          // level of a sine one octave below
    float noise;        // level of noise added to the oscillators
    sg_adsr amp;        // amplitude envelope
    int filter;         // SG_FILTER_*
    float cutoff;       // Hz
    float resonance;    // 0..1
    float fenv;         // filter envelope depth, octaves
    sg_adsr fenvshape;  // filter envelope
    float keytrack;     // 0..1: how far the cutoff follows the note's pitch
    float vibrato;      // depth in cents
    float vibratorate;  // Hz
    float octave;       // transposition in octaves
    // drums
    sg_drum drum;
    float length;  // seconds rendered per hit
    // mix
    float gain;
    float pan;      // -1 left .. 1 right
    float reverb;   // send level
    float delay;    // send level
    float duck;     // 0..1: depth of the side-chain ducking it takes
    int sidechain;  // 1: its hits duck the others
};

struct sg_step {
    int type;                // 0 silence, 1 new note(s), 2 hold
    int notes[SG_MAXCHORD];  // note numbers (MIDI)
    int numnotes;
    float velocity;
    int ratchet;  // drum hits in the step
};

struct sg_pattern {
    std::string name;
    int bars;
    int drums;
    std::vector<sg_step> steps;
};

struct sg_patternref {
    int pattern;    // index into patterns, -1 for a silent bar
    int transpose;  // semitones
};

struct sg_play {
    int instrument;
    std::vector<sg_patternref> refs;
};

struct sg_automation {
    int instrument;
    int param;  // SG_PARAM_*
    float from, to;
    int bar0, bar1;  // absolute bars of the song
    int holdbar;     // end of its section: the end value holds until then
};

struct sg_section {
    std::string name;
    int bars;
    int scene;     // -1 when not given
    int startbar;  // absolute
    std::vector<sg_play> plays;
};

struct sg_song {
    // settings
    int stepframes;  // sample frames per step
    int stepsperbar;
    int stepsperbeat;
    float tailseconds;  // rendered after the last bar, for the echoes to die
    float mastergain;
    float ceiling;     // dBFS, the limiter's
    float reverbsize;  // comb feedback
    float reverbdamp;
    float reverbreturn;  // level of the reverb in the mix
    int delaysteps;      // echo time in steps
    float delayfeedback;
    float delayreturn;
    float duckdepth;    // scale of every instrument's duck
    float duckrelease;  // seconds
    // contents
    std::vector<sg_instrument> instruments;
    std::vector<sg_pattern> patterns;
    std::vector<sg_section> sections;
    std::vector<sg_automation> automations;
    int totalbars;
};

// ---------------------------------------------------------------- operations

// Parses the score file path (and the files it includes). On failure returns
// 0 and puts "file:line: reason" into *error.
int sg_score_load(const char* path, sg_song* song, std::string* error);
// The same on text already in memory; includes are resolved against dir.
int sg_score_parse(const std::string& text, const std::string& filename, const std::string& dir,
                   sg_song* song, std::string* error);
// A note name ("d3", "a#2", "bb4") as a MIDI note number; -1 if it is none.
int sg_note_parse(const char* text);
// Sample frames of the whole rendering: every bar plus the tail.
long long sg_song_frames(const sg_song* song);
long long sg_bar_frames(const sg_song* song);

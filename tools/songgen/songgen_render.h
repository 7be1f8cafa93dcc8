#pragma once
// Renders a parsed song (songgen_score.h) to 16-bit stereo PCM and writes
// it as a canonical 44-byte-header WAV file.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/songgen/songgen_score.h"

// One note or drum hit of the arrangement, in sample frames.
struct sg_event {
    int instrument;
    long long start;
    long long gate;  // frames the note is held (drums: 0)
    int note;        // MIDI note number (drums: 0)
    float velocity;
};

// Every note and hit of the song, in arrangement order (section, play,
// step). Chords give one event per note.
std::vector<sg_event> sg_song_events(const sg_song* song);

// The multiplier that the song's automation gives param of instrument at
// frame: the last ramp of the section containing frame that has begun
// (holding its end value until the section ends), 1 elsewhere.
float sg_automation_at(const sg_song* song, int instrument, int param, long long frame);

// Renders the whole song: sg_song_frames(song) interleaved stereo frames.
void sg_render_song(const sg_song* song, std::vector<int16_t>* samples);

// Writes the samples as a WAV file (the engine's WAV layout), complete or not
// at all; returns 1, or 0 when the file cannot be written.
int sg_wav_write(const char* path, const int16_t* samples, uint32_t frames, int channels, int rate);
// Reads a WAV this tool writes (the canonical header, 16-bit stereo at
// 44100 Hz) into interleaved samples; returns 1, or 0 with the reason in
// *error when the file cannot be read or has another layout.
int sg_wav_read(const char* path, std::vector<int16_t>* samples, std::string* error);

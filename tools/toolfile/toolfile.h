#pragma once
// What the measuring tools (clockcheck, synccheck, songbands) share: a
// whole file read into memory, the song as interleaved stereo 16-bit
// frames, and a figure printed with its decimals.

#include <stdint.h>

#include <string>
#include <vector>

// The whole file, bytes as they are. false (errno set) when it cannot be
// opened or read.
bool toolfile_read(const std::string& name, std::string* bytes);

// The WAV file's samples as interleaved stereo 16-bit frames (a mono file
// doubled). false with the reason in why when the file cannot be read, is
// not 16-bit PCM of one or two channels, or is not sampled at rate.
bool toolfile_song(const std::string& name, int rate, std::vector<int16_t>* song, std::string* why);

// The value with the given decimals, or "na" when there is none (NaN).
std::string toolfile_figure(double value, int decimals);

#pragma once
// A small show made in the test: trivial shaders that paint each scene in a
// colour of its own, a few pictures, a short tone and a timing script of
// under three seconds with one transition.

#include <string>

namespace showtest {

// Sample rate of the test music.
const int kRate = 44100;
// Length of the test music in sample frames.
const long long kMusicFrames = 3 * kRate + kRate / 5;

// Scene k (event k, 0..11) paints every pixel in this colour (RGB bytes).
void SceneColour(int k, unsigned char rgb[3]);

// The test music's left and right value at sample frame f (both channels
// are equal).
short MusicSample(long long f);

// Seconds at which event k begins (k = 0..12; 12 is the end marker), with
// the show's start tempo.
double EventStartSeconds(int k);

// Writes the show's files (shaders, pictures, oskav.wav, timing.dat) into dir.
bool WriteShowFiles(const std::string& dir);

// The executables under test.
std::string OskavPath();
std::string CorepackPath();

// Runs corepack pack dir image; true on success.
bool PackImage(const std::string& dir, const std::string& image);

// A 2x2 RGBA PNG of one colour.
std::string SmallPng(unsigned char r, unsigned char g, unsigned char b);

}  // namespace showtest

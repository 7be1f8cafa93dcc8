#pragma once
// A small show made in the test: trivial shaders that paint each scene of
// the catalogue in a colour of its own, a few pictures, a short tone and a
// timing script of a few seconds with one transition.

#include <string>

#include "demo/scenes.h"

namespace showtest {

// The show's scenes: events 0..kScenes-1; event kScenes is the end marker.
const int kScenes = SCENES_NUMSCENES;
// Sample rate of the test music.
const int kRate = 44100;
// Length of the test music in sample frames: past the end marker
// (EventStartUnits(kScenes) script units of 6016 frames) by 20800 frames.
const long long kMusicFrames = (8 + kScenes) * 6016ll + 20800;

// The test show's transitions: a plain mix of texture0 and texture1 by
// "blend".
extern const char* const kMixShader;

// The shader file of scene k as the catalogue names it ("" outside 0..kScenes-1).
std::string SceneFile(int k);

// Scene k (event k, 0..kScenes-1) paints every pixel in this colour (RGB
// bytes); the colours differ for up to sixteen scenes.
void SceneColour(int k, unsigned char rgb[3]);
static_assert(kScenes <= 16, "SceneColour tells sixteen scenes apart");

// Where event k begins in script units (k = 0..kScenes; kScenes is the end
// marker), as the test show's timing script says.
int EventStartUnits(int k);

// The test music's left and right value at sample frame f (both channels
// are equal).
short MusicSample(long long f);

// Seconds at which event k begins (k = 0..kScenes; kScenes is the end
// marker), with the show's start tempo.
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

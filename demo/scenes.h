#pragma once
// The scene table: which program and pictures each scene event shows, as
// the catalogue's scene list (demo/catalogue.h) gives them. Main thread
// only, after the frame's timing update.

#include "demo/catalogue.h"

// Selects the frame buffer and renders the scene of the track's event into
// it (track 1: the next event, any other value: the current one). An index
// without a scene (the end marker SCENES_NUMSCENES, or anything outside
// 0..SCENES_NUMSCENES-1) draws nothing and leaves the frame buffer's
// picture as it was.
void DoEffect(int framebuffer, int track);

// Number of scenes: events 0..SCENES_NUMSCENES-1 are scenes, and event
// SCENES_NUMSCENES of the timing script is the end marker.
enum { SCENES_NUMSCENES = CATALOGUE_NUMSCENES };

// A short name of the scene of event index, for the author's overlay
// ("end" for the end marker, "-" outside the table).
const char* SceneName(int index);
// The program global scene index draws with and the number of picture units
// it fills, 0..n-1 (null and 0 outside the table).
int* SceneShader(int index);
int SceneUnits(int index);

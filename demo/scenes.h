#pragma once
// The scene table: which program and pictures each of the twelve events
// shows. Main thread only, after the frame's timing update.

// Selects the frame buffer and renders the scene of the track's event into
// it (track 1: the next event, any other value: the current one). An index
// without a scene (the end marker 12, or anything outside 0..11) draws
// nothing and leaves the frame buffer's picture as it was.
void DoEffect(int framebuffer, int track);

enum { SCENES_NUMSCENES = 12 };

// A short name of the scene of event index, for the author's overlay
// ("end" for the end marker, "-" outside the table).
const char* SceneName(int index);
// The program global scene index draws with and the number of picture units
// it fills, 0..n-1 (null and 0 outside the table).
int* SceneShader(int index);
int SceneUnits(int index);

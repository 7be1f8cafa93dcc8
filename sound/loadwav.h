#pragma once
// WAV files: the canonical 44-byte PCM layout (RIFF header, a 16-byte
// "fmt " chunk, the "data" chunk right after it). Main thread only.

#include "sound/coresound.h"

// Reads the file through the core file system into the record's format
// fields and data. 1 loaded, 0 refused or unreadable.
int Soundsystem_LoadWAV(const char* name, s_sound* s);
// Writes the record as a WAV file relative to the current path (directory
// mode only writes). Always 1.
int Soundsystem_SaveWAV(const char* name, s_sound* s);

#pragma once
// Watches files of a folder for changes, for the author's live loop: the
// show polls it from its frame loop and reloads what changed. A file counts
// as changed when its modification time, size or file number differs from
// what was seen before, so editors that save by writing a new file and
// renaming it over the old are caught as well as those that write in place.
// A change is reported once the file has stood still for one poll, so a
// file caught while its editor is still writing is reported after it is
// complete. Main thread only.

// The longest name a watched file may have.
enum { WATCH_MAXNAME = 64, WATCH_MAXFILES = 128 };

// Starts watching the files names[0..count-1] (names relative to dir) and
// takes their present state as seen. Replaces an earlier watch. Names beyond
// WATCH_MAXFILES or longer than WATCH_MAXNAME are left out.
void Watch_Start(const char* dir, const char* const* names, int count);
// Stops watching.
void Watch_Stop();
// 1 while a folder is watched.
int Watch_Active();
// Looks at the files when interval seconds have passed since the last look
// (now is any clock in seconds). Writes the names of the files that changed
// and have stood still since the previous look into changed (at most
// capacity) and returns how many. A file that is gone is not reported; when
// it comes back it is.
int Watch_Poll(double now, double interval, const char** changed, int capacity);

#pragma once
// Frame files in the background: rendered frames handed over as they were
// read back go to PNG files on a thread of their own, so the next frame
// renders while the last one is compressed.
// The functions belong to the main thread; one writer at a time.

#include <string>
#include <vector>

// Starts the writer thread with an empty queue.
void framewriter_start();
// Queues one frame: width x height RGBA pixels with the bottom row first, as
// OpenGL reads them back; the file gets them upright as RGB. Takes the
// pixels' memory and gives back a buffer for the next read-back. Waits while
// the queue is full. Returns false once a frame could not be written; no
// file is written after that one.
bool framewriter_put(const std::string& path, std::vector<unsigned char>* rgba, int width, int height);
// Writes what is queued and ends the thread. Returns true when every frame
// was written, else false with *failed set to the first file that was not.
bool framewriter_finish(std::string* failed);

#pragma once
// The mixer: fills one device buffer from every active sound.
//
// Runs on the wave-out device's thread (the driver's refill), holding the
// sound system's lock for the whole pass. Integer arithmetic only; it does
// not allocate, log or wait for anything but the lock.

// Mixes the active sounds into buffer (length bytes in the output format of
// soundsystem: channels, bits) and keeps the 32-bit sums in
// soundsystem.outputbuffer. The third argument is not used.
void audiodriver_mixbuffers(void* buffer, int length, int spare);

#pragma once
// The wave-out driver: keeps four buffers of 512 frames queued at the
// wave-out device and refills each one with a mixing pass when the device
// reports it played.
//
// audiodriver_init and audiodriver_close run on the main thread;
// fillnextbuffer runs on the device's callback thread (the manual device:
// the thread that completes buffers).

// Opens the device and queues the first four buffers. rate 0: nothing to
// do, 1. Bits other than 8 and 16, or a failure part-way: 0.
int audiodriver_init(unsigned rate, unsigned bits, int requested, int channels);
// Stops the device, releases the buffers and closes it. After the call no
// refill runs and nothing is queued.
void audiodriver_close(void);
// The refill of the next buffer of the ring (done message of the device).
void fillnextbuffer(void);
// Push-style feeding, not combined with the refill: the current buffer and
// its byte length (either pointer may be null); always 1.
int audiodriver_getbuffer(void** out, int* length);
// Queues the current buffer as it is and moves to the next one.
void audiodriver_submitbuffer(void);
// Frames the device holds that the listener has not heard yet, already
// mixed: how far the mixer runs ahead of the sound (0 on devices whose
// clock is the mixer's, and before the driver runs). Main thread.
unsigned long long audiodriver_unheardframes(void);
// Twice the refills begun, less one while a refill has queued its buffer
// and not yet mixed into it (an odd count). Any thread.
unsigned audiodriver_refills(void);
// Times the device's stream underran (or otherwise stopped) and was started
// again, since the driver last opened it; after audiodriver_close, the
// count it had then. 0 on devices without the notion. Main thread.
unsigned long long audiodriver_underruns(void);
// Frames that audiodriver_dropqueued would throw away: the sound the device
// holds unheard where it can drop it (the web device), else 0. Main thread.
unsigned long long audiodriver_droppableframes(void);
// Throws that sound away and mixes the queued buffers again from where the
// sounds stand now; nothing happens on devices that cannot drop. Main
// thread.
void audiodriver_dropqueued(void);

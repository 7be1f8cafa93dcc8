#pragma once
// The wave-out service: a small audio output layer with the calling
// conventions the sound driver was written against (open a device with a
// callback function, prepare headers, queue them, get one done message per
// played buffer, reset, close).
//
// Behaviour the driver relies on:
// - Buffers complete in the order they were queued, one WOM_DONE message per
//   buffer, with the header's WHDR_DONE flag set before the message.
// - ALSA, winmm and silent devices deliver WOM_DONE on a thread of the layer
//   (one device thread per open handle). The manual device delivers it on the
//   thread that calls waveout_manual_complete.
// - The callback may call waveOutPrepareHeader, waveOutWrite and
//   waveOutUnprepareHeader on the same handle without deadlock. It must not
//   call waveOutReset, waveOutClose or waveOutOpen.
// - waveOutReset and waveOutClose are called from a thread that is not the
//   callback. waveOutReset waits until the device thread has left any
//   callback in progress, then marks every queued buffer done and sends its
//   WOM_DONE on the calling thread, in queue order. A callback that queues
//   buffers again during the reset gets them played afterwards.
//
// Devices (chosen before waveOutOpen with waveout_setdevice):
// - alsa:   the default ALSA PCM device; a device thread hands each buffer
//           to ALSA as soon as it is queued and reports it done once ALSA
//           reports its last frame played (from the frames written and
//           ALSA's delay, of which at most 10 ms beyond ALSA's ring hold a
//           buffer back), so the output latency is the queue itself. What
//           ALSA holds and has not played (its whole delay, a sound
//           server's latency included) counts as not heard. An underrun or
//           a failed query prepares the stream again and plays on
//           (waveout_underruns counts them); the play position holds its
//           place meanwhile. A device that is gone, or cannot be recovered
//           for a second, prints one line and from then on completes
//           buffers at the pace of a monotonic clock.
// - silent: plays nothing; completes each buffer at the time it would have
//           finished playing, from a monotonic clock and without drift.
//           An empty queue, a reset or a lag beyond 200 ms starts its time
//           line again from the next buffer. Opening it prints one line
//           saying that there is no sound.
// - winmm:  (Windows) the system's own wave-out service. The device thread
//           copies each buffer into the system's queue and reports it done
//           as long as that queue holds no more than a cushion of sound
//           (waveout_winmm.cpp), so that the program's few buffers never
//           leave the system without sound to play. What the system holds
//           and has not played counts as not heard (waveout_unheardframes).
// - manual: buffers complete only when the program calls
//           waveout_manual_complete; used by tests and by offline rendering.
// - web:    the browser's audio output (a sink the program provides). No
//           thread: the program pumps the device from its frame loop, which
//           hands queued buffers to the sink until it holds enough sound not
//           yet heard; a buffer is done once handed over. A drop throws
//           away what it holds unheard (waveout_web_drop).
// - auto:   (the default) the system's device (alsa on Linux, winmm on
//           Windows) when it opens, else silent.
// A device that this build does not have (alsa on Windows, winmm on Linux)
// fails to open with MMSYSERR_BADDEVICEID.

#include <cstdint>

// ---------------------------------------------------------------- constants

// Results.
enum {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_ALLOCATED = 4,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_INVALFLAG = 10,
    MMSYSERR_INVALPARAM = 11,
    WAVERR_BADFORMAT = 32,
    WAVERR_STILLPLAYING = 33,
    WAVERR_UNPREPARED = 34,
};

// Messages to the callback.
enum {
    WOM_OPEN = 0x3BB,
    WOM_CLOSE = 0x3BC,
    WOM_DONE = 0x3BD,
};

// Header flags.
enum {
    WHDR_DONE = 0x01,      // set by the layer when the buffer has been played
    WHDR_PREPARED = 0x02,  // set by waveOutPrepareHeader
    WHDR_INQUEUE = 0x10,   // set while the buffer waits at the device
};

#define WAVE_MAPPER       ((unsigned)-1)  // the default device
#define CALLBACK_FUNCTION 0x30000u        // waveOutOpen: the callback is a function
#define WAVE_FORMAT_PCM   1

// ---------------------------------------------------------------- types

typedef unsigned MMRESULT;
typedef struct waveout_handle* HWAVEOUT;

// Output format: PCM, 8-bit unsigned or 16-bit signed little-endian samples,
// frames interleaved.
struct WAVEFORMATEX {
    uint16_t formattag;      // WAVE_FORMAT_PCM
    uint16_t channels;       // 1 or 2
    uint32_t samplespersec;  // frames per second
    uint32_t avgbytespersec;
    uint16_t blockalign;     // bytes per frame
    uint16_t bitspersample;  // 8 or 16
    uint16_t extrasize;      // 0
};

// One output buffer. The caller owns the header and its data; the layer
// uses them from waveOutWrite until the buffer's WOM_DONE.
struct WAVEHDR {
    char* data;
    uint32_t bufferlength;  // bytes; a whole number of frames
    uint32_t bytesrecorded;
    uintptr_t user;
    uint32_t flags;  // WHDR_*
    uint32_t loops;  // not used by the layer
    WAVEHDR* next;   // owned by the layer while queued
    uintptr_t reserved;
};

// Callback: (handle, message, instance word given to waveOutOpen,
// param1 = the WAVEHDR* for WOM_DONE, param2 = 0).
typedef void (*waveout_callback)(HWAVEOUT handle, unsigned message, uintptr_t instance, uintptr_t param1,
                                 uintptr_t param2);

// ---------------------------------------------------------------- the service

// Opens the selected device (waveout_setdevice) with the format. deviceid is
// WAVE_MAPPER; flags must be CALLBACK_FUNCTION and callback the function.
// On failure *handle becomes null. Sends WOM_OPEN on the calling thread.
MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned deviceid, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, unsigned flags);
// Callable from the callback.
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, unsigned headersize);
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, unsigned headersize);
MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, unsigned headersize);
// While paused, buffers are queued but the device takes none and sends no
// done message; a restart plays on from the head. A reset keeps the pause.
MMRESULT waveOutPause(HWAVEOUT handle);
MMRESULT waveOutRestart(HWAVEOUT handle);
// Not from the callback.
MMRESULT waveOutReset(HWAVEOUT handle);
// Fails with WAVERR_STILLPLAYING while buffers are queued. Sends WOM_CLOSE
// on the calling thread.
MMRESULT waveOutClose(HWAVEOUT handle);

// ---------------------------------------------------------------- device choice

enum {
    WAVEOUT_DEVICE_AUTO = 0,
    WAVEOUT_DEVICE_ALSA = 1,
    WAVEOUT_DEVICE_SILENT = 2,
    WAVEOUT_DEVICE_MANUAL = 3,
    WAVEOUT_DEVICE_WEB = 4,
    WAVEOUT_DEVICE_WINMM = 5,
};

// Selects the device for the next waveOutOpen (main thread, before the sound
// system starts). Returns 1, or 0 for an unknown device (nothing changes).
int waveout_setdevice(int device);
// The same by name: "auto", "alsa", "silent", "manual", "web" or "winmm".
int waveout_setdevicebyname(const char* name);
// The device of that name (WAVEOUT_DEVICE_*), or -1 for a name the layer
// does not know (names are matched exactly, lower case).
int waveout_devicebyname(const char* name);
// Whether a person may pick the device for a program's sound: auto, alsa,
// silent and winmm play on their own; manual and web play only as far as a
// program pumps them. 0 as well for an unknown device.
int waveout_pickable(int device);
// The number of devices: WAVEOUT_DEVICE_* are 0 .. waveout_devicecount() - 1.
int waveout_devicecount(void);
// The selection (WAVEOUT_DEVICE_AUTO unless set).
int waveout_getdevice(void);
// The device that the last successful waveOutOpen opened (auto resolved),
// WAVEOUT_DEVICE_AUTO before any.
int waveout_openeddevice(void);
const char* waveout_devicename(int device);
// Handles open at the moment (opened and not yet closed).
int waveout_openhandles(void);

// ---------------------------------------------------------------- manual device

// Completes up to nbuffers queued buffers of the open manual device, in
// queue order, synchronously on the calling thread: for each buffer, the tap
// (if set) gets its bytes, the header is marked done and the callback gets
// WOM_DONE (for the sound driver: the next mixing pass, which queues the
// buffer again). Returns how many were completed: fewer when the queue ran
// empty, 0 when no manual device is open. Call it from one thread at a time,
// not from the callback.
int waveout_manual_complete(int nbuffers);
// Buffers queued at the open manual device (0 when none is open).
int waveout_manual_queued(void);
// Receives the bytes of every buffer the manual device completes, just
// before its done message, on the thread of waveout_manual_complete. Null
// removes the tap. Set it while no waveout_manual_complete runs.
typedef void (*waveout_tap)(const void* data, unsigned bytes, void* user);
void waveout_manual_settap(waveout_tap tap, void* user);

// ---------------------------------------------------------------- what is heard

// Frames of sound the device has been given (queued at it, already mixed by
// the driver, or handed on to the output) that the listener has not heard
// yet: how far the mixer's play position runs ahead of the sound. The web,
// winmm and alsa devices count them (alsa: the buffers queued and not yet
// handed to ALSA, and ALSA's delay as it stands, which includes a sound
// server's latency and buffers already done); the other devices answer 0,
// since their clock is the mixer's position as the show was timed against
// it. 0 for a null or closed handle. Main thread.
uint64_t waveout_unheardframes(HWAVEOUT handle);
// Times the device's stream ran dry or stopped and played on again since
// the open: the alsa device's underruns (reported by ALSA, or a stream
// found empty while it was being fed), suspends and failed queries. 0 for
// devices without the notion, and for a null or closed handle.
uint64_t waveout_underruns(HWAVEOUT handle);

// ---------------------------------------------------------------- web device

// Where the web device's sound goes: the browser's audio output, or a test.
// Called on the thread that pumps the device.
struct waveout_websink {
    // Plays frames (16-bit interleaved, the open format's channels) after
    // everything given before.
    void (*write)(const int16_t* samples, unsigned frames, void* user);
    // Frames given so far that the listener has heard, since the sink
    // started; frames thrown away by a drop count as heard.
    double (*heard)(void* user);
    // Throws away every frame given that has not been heard yet, at once;
    // what is written afterwards plays next. Null: the sink cannot drop,
    // and the device's drop does nothing.
    void (*drop)(void* user);
    void* user;
};
// Sets the sink for the next waveOutOpen of the web device (copied; null
// takes it away, and the web device then does not open).
void waveout_web_setsink(const waveout_websink* sink);
// Hands queued buffers of the open web device to its sink, in queue order,
// while the sink holds fewer than ahead frames not yet heard. Each buffer
// handed over is done: its done message (for the sound driver: the next
// mixing pass) runs on the calling thread. Returns the buffers handed over;
// 0 when no web device is open. Call it once a frame, not from the callback.
int waveout_web_pump(unsigned ahead);
// Frames a drop would throw away: everything the open web device holds
// that the listener has not heard (waveout_unheardframes of its handle); 0
// when no web device is open or its sink cannot drop.
uint64_t waveout_web_droppable(void);
// Throws that sound away, so that what the program does next is heard at
// once: the sink drops what it holds unheard (counted as heard from now
// on), and every buffer queued at the device completes without being
// handed over, its done message running on the calling thread (for the
// sound driver: a mixing pass from where the sounds stand now, which queues
// the buffer again). The sink gets nothing new until the next pump. Returns
// the frames thrown away, as waveout_web_droppable answered. Not from the
// callback.
uint64_t waveout_web_drop(void);

// ---------------------------------------------------------------- ALSA device

// The ALSA PCM that the alsa device opens next ("default" unless set; null
// restores it). Tests route the device into a file through ALSA's file
// plugin ("file:'PATH',raw"), or name a PCM that does not exist.
void waveout_alsa_setpcm(const char* name);

// ---------------------------------------------------------------- silent device clock

// The silent device's clock, in nanoseconds of a monotonic time line.
// sleep_until returns at or after the deadline (it may return late).
struct waveout_clock {
    uint64_t (*now)(void* user);
    void (*sleep_until)(uint64_t deadline, void* user);
    void* user;
};
// Replaces the silent device's clock (null restores the system's monotonic
// clock, platform_now_ns and platform_sleep_until_ns). Takes
// effect at the next waveOutOpen; the functions run on the device thread.
void waveout_silent_setclock(const waveout_clock* clock);

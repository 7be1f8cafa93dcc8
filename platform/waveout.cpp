// The wave-out service: handles, header queue, done messages and the device
// thread, shared by every device. The devices themselves only play bytes.

#include "platform/waveout.h"
#include "platform/waveout_device.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------- types

struct waveout_handle {
    const waveout_devops* ops;
    void* state;
    WAVEFORMATEX format;
    waveout_callback callback;
    uintptr_t instance;

    std::mutex lock;               // guards everything below
    std::condition_variable wake;  // device thread: queue changed, hold lifted or quit
    std::condition_variable idle;  // reset and close: the device thread put its buffer down
    WAVEHDR* head;
    WAVEHDR* tail;
    int queued;
    // Streaming devices: the first queued buffer not yet handed to the
    // device, and frames handed over and completed since open or the last
    // reset. The buffers from head up to unwritten are with the device.
    WAVEHDR* unwritten;
    uint64_t written;
    uint64_t completed;
    bool busy;               // the device thread is playing the head or running its callback
    const WAVEHDR* playing;  // the head while the device thread plays it, else null
    uint64_t headhanded;     // frames of that head the device has handed on (waveout_handed)
    bool holding;            // a reset runs: no buffer may be taken
    bool paused;             // waveOutPause: buffers queue but none is taken until waveOutRestart
    bool quit;
    std::thread thread;
    std::atomic<uint64_t> recoveries;  // waveout_underruns
};

// ---------------------------------------------------------------- module state

static const int kMaxHandles = 8;

static std::mutex g_registry_lock;            // guards the four values below
static HWAVEOUT g_handles[kMaxHandles];       // open handles, for handle checks
static int g_selected = WAVEOUT_DEVICE_AUTO;  // device for the next open
static int g_opened = WAVEOUT_DEVICE_AUTO;    // device of the last successful open

static const char* const kDeviceNames[] = {"auto", "alsa", "silent", "manual", "web", "winmm"};
static const int kNumDevices = 6;
// The devices that play without a program pumping them, in the same order.
static const bool kPickable[] = {true, true, true, false, false, true};
static_assert(sizeof kDeviceNames / sizeof kDeviceNames[0] == kNumDevices, "a name for every device");
static_assert(sizeof kPickable / sizeof kPickable[0] == kNumDevices, "a choice for every device");

// A streaming device thread waits for the head's last frame to play; it
// looks again after that frame's time, but never sooner than the shortest
// wait, and while the device's count stands still its waits grow up to the
// longest, so that a stalled stream is not polled in a tight loop. The
// longest stays well under the driver's first buffers (128 frames, 2.9 ms,
// four of them queued): a stream that has just started is not kept waiting.
static const int64_t kMinWaitNs = 1000000;
static const int64_t kMaxStalledWaitNs = 4000000;

// ---------------------------------------------------------------- internal functions

// The devices of this build; null for one it does not have.
static const waveout_devops* deviceops(int device)
{
    switch (device) {
#ifdef _WIN32
    case WAVEOUT_DEVICE_WINMM: return &waveout_winmm_ops;
#else
    case WAVEOUT_DEVICE_ALSA: return &waveout_alsa_ops;
#endif
    case WAVEOUT_DEVICE_SILENT: return &waveout_silent_ops;
    case WAVEOUT_DEVICE_MANUAL: return &waveout_manual_ops;
    case WAVEOUT_DEVICE_WEB: return &waveout_web_ops;
    default: return nullptr;
    }
}

// The system's own sound service, which auto tries first.
static int systemdevice()
{
#ifdef _WIN32
    return WAVEOUT_DEVICE_WINMM;
#else
    return WAVEOUT_DEVICE_ALSA;
#endif
}

static bool isopen(HWAVEOUT h)
{
    if (!h)
        return false;
    std::lock_guard<std::mutex> guard(g_registry_lock);
    for (int i = 0; i < kMaxHandles; i++)
        if (g_handles[i] == h)
            return true;
    return false;
}

static bool registerhandle(HWAVEOUT h)
{
    std::lock_guard<std::mutex> guard(g_registry_lock);
    for (int i = 0; i < kMaxHandles; i++) {
        if (!g_handles[i]) {
            g_handles[i] = h;
            return true;
        }
    }
    return false;
}

static void unregisterhandle(HWAVEOUT h)
{
    std::lock_guard<std::mutex> guard(g_registry_lock);
    for (int i = 0; i < kMaxHandles; i++)
        if (g_handles[i] == h)
            g_handles[i] = nullptr;
}

static bool validformat(const WAVEFORMATEX* f)
{
    if (!f || f->formattag != WAVE_FORMAT_PCM)
        return false;
    if (f->channels < 1 || f->channels > 2)
        return false;
    if (f->bitspersample != 8 && f->bitspersample != 16)
        return false;
    if (f->samplespersec == 0)
        return false;
    return f->blockalign == f->channels * f->bitspersample / 8;
}

// Removes the head of the queue and marks it played. Lock held.
static WAVEHDR* pophead(HWAVEOUT h)
{
    WAVEHDR* hdr = h->head;
    h->head = hdr->next;
    if (!h->head)
        h->tail = nullptr;
    if (h->unwritten == hdr)
        h->unwritten = hdr->next;
    h->queued--;
    hdr->next = nullptr;
    hdr->flags = (hdr->flags & ~(uint32_t)WHDR_INQUEUE) | WHDR_DONE;
    return hdr;
}

static void devicethread(HWAVEOUT h)
{
    std::unique_lock<std::mutex> lk(h->lock);
    bool gap = true;
    for (;;) {
        while (!h->quit && (!h->head || h->holding || h->paused)) {
            if (!h->head)
                gap = true;
            h->wake.wait(lk);
        }
        if (h->quit)
            break;
        WAVEHDR* hdr = h->head;
        h->busy = true;
        h->playing = hdr;
        lk.unlock();
        // The header stays at the head of the queue while it plays; a reset
        // waits for busy to clear, so nobody else takes it meanwhile.
        h->ops->play(h->state, hdr->data, hdr->bufferlength, gap);
        gap = false;
        lk.lock();
        h->playing = nullptr;
        h->headhanded = 0;
        pophead(h);
        lk.unlock();
        h->callback(h, WOM_DONE, h->instance, (uintptr_t)hdr, 0);
        lk.lock();
        h->busy = false;
        h->idle.notify_all();
    }
}

static uint64_t framesof(HWAVEOUT h, const WAVEHDR* hdr)
{
    return hdr->bufferlength / h->format.blockalign;
}

// Streaming devices: buffers go to the device as soon as they are queued
// (while it has room), and each one's done message waits until the device
// reports its last frame played. Done messages follow queue order, one per
// buffer, from this thread.
static void streamthread(HWAVEOUT h)
{
    const uint64_t room = h->ops->room(h->state);
    int64_t stallwait = kMinWaitNs;
    uint64_t lastplayed = 0;
    std::unique_lock<std::mutex> lk(h->lock);
    for (;;) {
        while (!h->quit && (!h->head || h->holding || h->paused))
            h->wake.wait(lk);
        if (h->quit)
            break;

        // Hand over what the device has room for. A buffer larger than the
        // device's room still goes, alone.
        WAVEHDR* next = h->unwritten;
        if (next) {
            uint64_t frames = framesof(h, next);
            uint64_t held = h->written - h->completed;
            if (held == 0 || held + frames <= room) {
                h->busy = true;
                lk.unlock();
                h->ops->write(h->state, next->data, next->bufferlength);
                lk.lock();
                // No reset can have run while busy: next is still queued.
                h->unwritten = next->next;
                h->written += frames;
                h->busy = false;
                h->idle.notify_all();
                continue;
            }
        }

        // Everything that fits is with the device: complete what it has
        // played, in queue order.
        h->busy = true;
        lk.unlock();
        uint64_t played = h->ops->played(h->state);
        lk.lock();
        h->busy = false;
        h->idle.notify_all();
        bool popped = false;
        while (!h->holding && !h->paused && h->head && h->head != h->unwritten &&
               played >= h->completed + framesof(h, h->head)) {
            WAVEHDR* hdr = pophead(h);
            h->completed += framesof(h, hdr);
            h->busy = true;
            lk.unlock();
            h->callback(h, WOM_DONE, h->instance, (uintptr_t)hdr, 0);
            lk.lock();
            h->busy = false;
            h->idle.notify_all();
            popped = true;
        }
        if (popped || h->holding || h->paused || !h->head || h->head == h->unwritten) {
            stallwait = kMinWaitNs;
            lastplayed = played;
            continue;
        }

        // Wait for the head's last frame, or for a buffer, a reset or the
        // close to arrive.
        uint64_t remaining = h->completed + framesof(h, h->head) - played;
        int64_t wait = (int64_t)(remaining * 1000000000ull / h->format.samplespersec);
        if (played == lastplayed) {
            if (wait < stallwait)
                wait = stallwait;
            stallwait = stallwait * 2 > kMaxStalledWaitNs ? kMaxStalledWaitNs : stallwait * 2;
        } else {
            stallwait = kMinWaitNs;
        }
        if (wait < kMinWaitNs)
            wait = kMinWaitNs;
        lastplayed = played;
        h->wake.wait_for(lk, std::chrono::nanoseconds(wait));
    }
}

// ---------------------------------------------------------------- device seam

int waveout_completehead(HWAVEOUT h, waveout_tap tap, void* user)
{
    WAVEHDR* hdr;
    {
        std::lock_guard<std::mutex> guard(h->lock);
        if (!h->head || h->holding || h->paused)
            return 0;
        hdr = pophead(h);
    }
    if (tap)
        tap(hdr->data, hdr->bufferlength, user);
    h->callback(h, WOM_DONE, h->instance, (uintptr_t)hdr, 0);
    return 1;
}

void waveout_handed(HWAVEOUT h, uint64_t frames)
{
    if (!h)
        return;
    std::lock_guard<std::mutex> guard(h->lock);
    if (h->playing)
        h->headhanded += frames;
}

void waveout_countrecovery(HWAVEOUT h)
{
    h->recoveries++;
}

int waveout_queuedcount(HWAVEOUT h)
{
    std::lock_guard<std::mutex> guard(h->lock);
    return h->queued;
}

// ---------------------------------------------------------------- the service

MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned deviceid, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, unsigned flags)
{
    if (!handle)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if (deviceid != WAVE_MAPPER && deviceid != 0)
        return MMSYSERR_BADDEVICEID;
    if ((flags & CALLBACK_FUNCTION) != CALLBACK_FUNCTION || !callback)
        return MMSYSERR_INVALFLAG;
    if (!validformat(format))
        return WAVERR_BADFORMAT;

    int selected;
    {
        std::lock_guard<std::mutex> guard(g_registry_lock);
        selected = g_selected;
    }

    HWAVEOUT h = new waveout_handle();
    h->format = *format;
    h->callback = (waveout_callback)callback;
    h->instance = instance;

    // auto: the system's device, else silent.
    int opened = selected == WAVEOUT_DEVICE_AUTO ? systemdevice() : selected;
    h->ops = deviceops(opened);
    h->state = h->ops ? h->ops->open(h, format) : nullptr;
    if (!h->state && selected == WAVEOUT_DEVICE_AUTO) {
        opened = WAVEOUT_DEVICE_SILENT;
        h->ops = deviceops(opened);
        h->state = h->ops->open(h, format);
    }
    if (!h->state) {
        delete h;
        return selected == WAVEOUT_DEVICE_MANUAL || selected == WAVEOUT_DEVICE_WEB ? MMSYSERR_ALLOCATED
                                                                                   : MMSYSERR_BADDEVICEID;
    }
    if (!registerhandle(h)) {
        h->ops->close(h->state);
        delete h;
        return MMSYSERR_ALLOCATED;
    }
    {
        std::lock_guard<std::mutex> guard(g_registry_lock);
        g_opened = opened;
    }
    if (h->ops->threaded)
        h->thread = std::thread(h->ops->play ? devicethread : streamthread, h);
    *handle = h;
    h->callback(h, WOM_OPEN, h->instance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* header, unsigned headersize)
{
    if (!isopen(h))
        return MMSYSERR_INVALHANDLE;
    if (!header || headersize < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(h->lock);
    header->flags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* header, unsigned headersize)
{
    if (!isopen(h))
        return MMSYSERR_INVALHANDLE;
    if (!header || headersize < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(h->lock);
    if (header->flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->flags &= ~(uint32_t)WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* header, unsigned headersize)
{
    if (!isopen(h))
        return MMSYSERR_INVALHANDLE;
    if (!header || headersize < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(h->lock);
    if (!(header->flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // A buffer plays whole frames only; a trailing partial frame is dropped.
    header->bufferlength -= header->bufferlength % h->format.blockalign;
    header->flags = (header->flags & ~(uint32_t)WHDR_DONE) | WHDR_INQUEUE;
    header->next = nullptr;
    if (!h->unwritten)
        h->unwritten = header;
    if (h->tail)
        h->tail->next = header;
    else
        h->head = header;
    h->tail = header;
    h->queued++;
    h->wake.notify_one();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT h)
{
    if (!isopen(h))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(h->lock);
    h->paused = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT h)
{
    if (!isopen(h))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(h->lock);
    h->paused = false;
    h->wake.notify_one();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT h)
{
    if (!isopen(h))
        return MMSYSERR_INVALHANDLE;
    WAVEHDR* returned;
    {
        std::unique_lock<std::mutex> lk(h->lock);
        h->holding = true;
        while (h->busy)
            h->idle.wait(lk);
        returned = h->head;
        h->head = h->tail = h->unwritten = nullptr;
        h->headhanded = 0;
        h->queued = 0;
        h->written = h->completed = 0;
        for (WAVEHDR* hdr = returned; hdr; hdr = hdr->next)
            hdr->flags = (hdr->flags & ~(uint32_t)WHDR_INQUEUE) | WHDR_DONE;
    }
    h->ops->reset(h->state);
    // The callback may queue the buffers again; read each link before the
    // callback sees its header.
    while (returned) {
        WAVEHDR* next = returned->next;
        returned->next = nullptr;
        h->callback(h, WOM_DONE, h->instance, (uintptr_t)returned, 0);
        returned = next;
    }
    {
        std::lock_guard<std::mutex> guard(h->lock);
        h->holding = false;
        h->wake.notify_one();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT h)
{
    if (!isopen(h))
        return MMSYSERR_INVALHANDLE;
    {
        std::unique_lock<std::mutex> lk(h->lock);
        while (h->busy)
            h->idle.wait(lk);
        if (h->queued)
            return WAVERR_STILLPLAYING;
        h->quit = true;
        h->wake.notify_one();
    }
    if (h->thread.joinable())
        h->thread.join();
    unregisterhandle(h);
    h->ops->close(h->state);
    h->callback(h, WOM_CLOSE, h->instance, 0, 0);
    delete h;
    return MMSYSERR_NOERROR;
}

uint64_t waveout_unheardframes(HWAVEOUT h)
{
    if (!isopen(h) || !h->ops->unheard)
        return 0;
    uint64_t queued = 0;
    {
        std::lock_guard<std::mutex> guard(h->lock);
        // Buffers the device holds are the device's to count: a streaming
        // device's written ones, and the part a paced device has handed on
        // of the head it plays.
        const WAVEHDR* from = h->ops->play ? h->head : h->unwritten;
        for (const WAVEHDR* hdr = from; hdr; hdr = hdr->next)
            queued += framesof(h, hdr);
        if (h->playing)
            queued -= h->headhanded < framesof(h, h->playing) ? h->headhanded : framesof(h, h->playing);
    }
    // The device is asked second. It counts what it takes before it says
    // so (waveout_handed, or the streaming thread's written buffers), so
    // frames that move between the two in the meantime count twice for a
    // moment (the clock a little behind), never not at all (ahead).
    return queued + h->ops->unheard(h->state);
}

uint64_t waveout_underruns(HWAVEOUT h)
{
    return isopen(h) ? h->recoveries.load() : 0;
}

// ---------------------------------------------------------------- device choice

int waveout_setdevice(int device)
{
    if (device < WAVEOUT_DEVICE_AUTO || device >= kNumDevices)
        return 0;
    std::lock_guard<std::mutex> guard(g_registry_lock);
    g_selected = device;
    return 1;
}

int waveout_setdevicebyname(const char* name)
{
    int device = waveout_devicebyname(name);
    return device >= 0 ? waveout_setdevice(device) : 0;
}

int waveout_devicebyname(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < kNumDevices; i++)
        if (strcmp(name, kDeviceNames[i]) == 0)
            return i;
    return -1;
}

int waveout_pickable(int device)
{
    return device >= 0 && device < kNumDevices && kPickable[device] ? 1 : 0;
}

int waveout_devicecount(void)
{
    return kNumDevices;
}

int waveout_getdevice(void)
{
    std::lock_guard<std::mutex> guard(g_registry_lock);
    return g_selected;
}

int waveout_openeddevice(void)
{
    std::lock_guard<std::mutex> guard(g_registry_lock);
    return g_opened;
}

const char* waveout_devicename(int device)
{
    if (device < WAVEOUT_DEVICE_AUTO || device >= kNumDevices)
        return "unknown";
    return kDeviceNames[device];
}

int waveout_openhandles(void)
{
    std::lock_guard<std::mutex> guard(g_registry_lock);
    int n = 0;
    for (int i = 0; i < kMaxHandles; i++)
        if (g_handles[i])
            n++;
    return n;
}

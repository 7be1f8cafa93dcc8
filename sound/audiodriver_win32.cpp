// The wave-out driver: a ring of four buffers queued at the wave-out
// device, each refilled by a mixing pass when the device reports it played.
// The device's consumption paces the mixer and with it every play position.

#include "sound/audiodriver_win32.h"

#include "platform/waveout.h"
#include "sound/audiodriver.h"
#include "sound/coresound.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- constants

static const int kNumBuffers = 4;
static const int kBufferFrames = 512;

// ---------------------------------------------------------------- module state

// The driver's refill touches the headers, the block and g_cur_buf on the
// device's callback thread while the driver runs; audiodriver_close uses
// them on the main thread only after waveOutReset has quiesced the device.
static HWAVEOUT g_wo;
static WAVEFORMATEX g_wf;
static WAVEHDR g_hdr[kNumBuffers];
static char* g_audio_buffer;    // kNumBuffers buffers laid end to end
static int g_sample_size;       // bytes per output frame
static int g_buffer_size;       // bytes per output buffer
static int g_cur_buf;           // the buffer the next refill uses
static int g_num_prep_buffers;  // headers prepared by audiodriver_init
static int g_waveout_opened;
static unsigned long long g_closed_underruns;  // the count when the device was last closed
// Set by audiodriver_close before the reset: the done messages that the
// reset sends, and any refill already under way, no longer queue buffers.
static std::atomic<int> g_refill_stopped;
// Counts up by one as a refill queues its buffer and again once it has
// mixed into it: odd while a buffer is queued but not yet mixed. A reader
// of the mixer's position and the device's unheard frames takes both
// between two equal even counts, so they describe the same moment.
static std::atomic<unsigned> g_refills;

// ---------------------------------------------------------------- internal functions

static void waveOutProc(HWAVEOUT, unsigned message, uintptr_t, uintptr_t, uintptr_t)
{
    // Buffers complete in the order they were queued, so the refill takes
    // them in ring order and does not look at the header named here.
    if (message == WOM_DONE)
        fillnextbuffer();
}

// ---------------------------------------------------------------- public functions

int audiodriver_init(unsigned rate, unsigned bits, int requested, int channels)
{
    if (rate == 0)
        return 1;
    requested = kBufferFrames;

    soundsystem.bits = (uint16_t)bits;
    soundsystem.channels = (channels & 2) ? 2 : 1;
    int outchannels = soundsystem.channels;
    if (bits != 8 && bits != 16)
        return 0;

    g_sample_size = (int)(bits / 8) * outchannels;
    g_buffer_size = g_sample_size * requested;
    printf("sample size: %d\nbuffer size: %d\n", g_sample_size, g_buffer_size);

    // Cleared, so that the first buffers, queued before any mixing pass,
    // play silence.
    g_audio_buffer = (char*)calloc((size_t)kNumBuffers, (size_t)g_buffer_size);
    if (!g_audio_buffer) {
        audiodriver_close();
        return 0;
    }
    if (bits == 8)
        memset(g_audio_buffer, 128, (size_t)(kNumBuffers * g_buffer_size));

    printf("open waveout\n");
    memset(&g_wf, 0, sizeof(g_wf));
    g_wf.formattag = WAVE_FORMAT_PCM;
    g_wf.channels = (uint16_t)outchannels;
    g_wf.samplespersec = rate;
    g_wf.bitspersample = (uint16_t)bits;
    g_wf.blockalign = (uint16_t)g_sample_size;
    g_wf.avgbytespersec = (uint32_t)g_sample_size * rate;
    g_wf.extrasize = 0;

    g_refill_stopped = 0;
    g_closed_underruns = 0;
    // A failed open has no path of its own: the first preparation fails on
    // the null handle.
    if (waveOutOpen(&g_wo, WAVE_MAPPER, &g_wf, (uintptr_t)waveOutProc, 0, CALLBACK_FUNCTION) ==
        MMSYSERR_NOERROR)
        printf("AUDIO: opening audio device succesful!\n");
    g_waveout_opened = 1;
    printf("open wav-buffers\n");

    for (int i = 0; i < kNumBuffers; i++) {
        g_hdr[i].data = g_audio_buffer + i * g_buffer_size;
        // The priming length is the buffer's frame count taken as bytes;
        // from the first refill on, buffers travel with their full size.
        g_hdr[i].bufferlength = (uint32_t)(g_buffer_size / g_sample_size);
        g_hdr[i].user = 0;
        g_hdr[i].flags = 0;
        g_hdr[i].loops = 0;
        if (waveOutPrepareHeader(g_wo, &g_hdr[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            printf("AUDIO: error opening audio buffer\n");
            audiodriver_close();
            return 0;
        }
        g_num_prep_buffers = i + 1;
    }

    soundsystem.bufferlength = g_buffer_size / g_sample_size;
    g_cur_buf = 0;
    // The ring is queued whole before the device may take its first buffer:
    // a device quicker than this loop would otherwise send a done message
    // for buffer 0, whose refill queues it again, and a second one, whose
    // refill takes buffer 1 while it is still being queued here.
    waveOutPause(g_wo);
    for (int i = 0; i < kNumBuffers; i++)
        waveOutWrite(g_wo, &g_hdr[i], sizeof(WAVEHDR));
    waveOutRestart(g_wo);

    printf("audiodriver inited\n");
    return 1;
}

void audiodriver_close(void)
{
    g_refill_stopped = 1;
    if (g_waveout_opened) {
        // The reset waits for a refill in progress and sends a done message
        // for every queued buffer; none of them is queued again.
        waveOutReset(g_wo);
        for (int i = 0; i < g_num_prep_buffers; i++)
            waveOutUnprepareHeader(g_wo, &g_hdr[i], sizeof(WAVEHDR));
    }
    g_num_prep_buffers = 0;
    free(g_audio_buffer);
    g_audio_buffer = nullptr;
    if (g_waveout_opened) {
        g_closed_underruns = waveout_underruns(g_wo);
        waveOutClose(g_wo);
        g_wo = nullptr;
        g_waveout_opened = 0;
    }
}

void fillnextbuffer(void)
{
    WAVEHDR* hdr = &g_hdr[g_cur_buf];
    if (hdr->flags & WHDR_PREPARED)
        waveOutUnprepareHeader(g_wo, hdr, sizeof(WAVEHDR));
    if (!g_audio_buffer || g_refill_stopped)
        return;

    memset(hdr, 0, sizeof(*hdr));
    hdr->data = g_audio_buffer + g_cur_buf * g_buffer_size;
    hdr->bufferlength = (uint32_t)g_buffer_size;

    // Queued before it is mixed into: the device plays the three buffers
    // ahead of it first, far longer than one mixing pass takes.
    waveOutPrepareHeader(g_wo, hdr, sizeof(WAVEHDR));
    g_refills++;
    waveOutWrite(g_wo, hdr, sizeof(WAVEHDR));
    audiodriver_mixbuffers(hdr->data, (int)hdr->bufferlength, 0);
    g_refills++;

    g_cur_buf = (g_cur_buf + 1) % kNumBuffers;
}

int audiodriver_getbuffer(void** out, int* length)
{
    if (out)
        *out = g_audio_buffer + g_cur_buf * g_buffer_size;
    if (length)
        *length = g_buffer_size;
    return 1;
}

unsigned audiodriver_refills(void)
{
    return g_refills.load();
}

unsigned long long audiodriver_unheardframes(void)
{
    return g_wo ? waveout_unheardframes(g_wo) : 0;
}

unsigned long long audiodriver_underruns(void)
{
    return g_wo ? waveout_underruns(g_wo) : g_closed_underruns;
}

unsigned long long audiodriver_droppableframes(void)
{
    return g_wo && !g_refill_stopped ? waveout_web_droppable() : 0;
}

void audiodriver_dropqueued(void)
{
    if (g_wo && !g_refill_stopped)
        waveout_web_drop();
}

void audiodriver_submitbuffer(void)
{
    waveOutWrite(g_wo, &g_hdr[g_cur_buf], sizeof(WAVEHDR));
    g_cur_buf = (g_cur_buf + 1) % kNumBuffers;
}

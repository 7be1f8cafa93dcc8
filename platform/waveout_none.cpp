// The alsa device on a platform without ALSA (the browser build): it never
// opens, so "auto" falls through and the program picks its own device.

#include "platform/waveout_device.h"

// ---------------------------------------------------------------- internal functions

static void* none_open(HWAVEOUT, const WAVEFORMATEX*)
{
    return nullptr;
}

static void none_close(void*) {}

static void none_reset(void*) {}

// ---------------------------------------------------------------- public functions

const waveout_devops waveout_alsa_ops = {
    "alsa", false, none_open, none_close, nullptr, nullptr, nullptr, nullptr, none_reset, nullptr,
};

void waveout_alsa_setpcm(const char*) {}

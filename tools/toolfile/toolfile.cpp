// What the measuring tools share.

#include "tools/toolfile/toolfile.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "sound/wavlayout.h"

// Loads a whole file into memory, turns a WAV's bytes into stereo frames and formats measured
// numbers. toolfile_song builds on toolfile_read, then relies on the layout from wavlayout_read to
// locate the samples, so its format and rate checks come before any sample is decoded.
bool toolfile_read(const std::string& name, std::string* bytes)
{
    FILE* f = fopen(name.c_str(), "rb");
    if (f == nullptr)
        return false;
    bytes->clear();
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->append(buffer, got);
    // fread returns 0 at the end and on an error alike; ferror tells them apart. An empty file
    // succeeds with no bytes.
    bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

bool toolfile_song(const std::string& name, int rate, std::vector<int16_t>* song, std::string* why)
{
    std::string bytes;
    if (!toolfile_read(name, &bytes)) {
        *why = strerror(errno);
        return false;
    }
    s_wavlayout layout;
    if (!wavlayout_read((const uint8_t*)bytes.data(), bytes.size(), &layout) || !layout.pcm ||
        layout.bits != 16 || (layout.channels != 1 && layout.channels != 2)) {
        *why = "not a 16-bit PCM WAV file of one or two channels";
        return false;
    }
    if ((int)layout.frequency != rate) {
        *why = "sampled at " + std::to_string(layout.frequency) + " Hz, not " + std::to_string(rate);
        return false;
    }
    const uint8_t* data = (const uint8_t*)bytes.data() + layout.dataoffset;
    // Division drops an incomplete last frame: 10 bytes of stereo give 10 / 4 = 2 frames.
    size_t frames = layout.datasize / (size_t)(2 * layout.channels);
    song->resize(frames * 2);
    for (size_t i = 0; i < frames; i++) {
        for (int c = 0; c < 2; c++) {
            // Byte offset of the low byte. Frame 3, right channel: (3 * 2 + 1) * 2 = 14 in stereo;
            // in mono both channels read offset 6.
            size_t at = (i * (size_t)layout.channels + (size_t)(layout.channels == 2 ? c : 0)) * 2;
            (*song)[2 * i + (size_t)c] = (int16_t)(uint16_t)(data[at] | (data[at + 1] << 8));
        }
    }
    return true;
}

std::string toolfile_figure(double value, int decimals)
{
    // printf's spelling of NaN varies between platforms, sign included.
    if (isnan(value))
        return "na";
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

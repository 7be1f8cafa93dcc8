// The player's command line.

#include "demo/options.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/waveout.h"

// ---------------------------------------------------------------- internal functions

static int fail(char* error, size_t size, const char* format, ...)
{
    // Formats one message into the caller's buffer, cut to size bytes if it is longer. The return
    // value is the 0 that options_parse reports on failure, and parse_size turns the same 0 into
    // false, so both can write and leave in a single return statement.
    va_list args;
    va_start(args, format);
    vsnprintf(error, size, format, args);
    va_end(args);
    return 0;
}

// Accepts a decimal number only if the whole word is used up: "60" passes, "60x" leaves end at the
// x and is refused. *out is written on success alone, so a refused word leaves the default in
// place. The cast to int relies on callers passing limits that fit an int.
static bool parse_int(const char* text, long lo, long hi, int* out)
{
    // Without this test an empty word would pass as 0, since strtol would stop at once on the
    // terminating zero that the check below takes for a complete number.
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || v < lo || v > hi)
        return false;
    *out = (int)v;
    return true;
}

// Works as parse_int does, but for fractions such as "12.5". strtod also reads "inf" and "nan";
// isfinite turns those away, and a NaN would slip past v < 0 because every ordered comparison with
// it is false.
static bool parse_seconds(const char* text, double* out)
{
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    errno = 0;
    double v = strtod(text, &end);
    if (errno != 0 || *end != 0 || !isfinite(v) || v < 0)
        return false;
    *out = v;
    return true;
}

// "WxH": whole numbers of pixels, the sizes OPTIONS_* allow. The one line
// says what is wrong with the size and names sizes that work.
static bool parse_size(const char* text, int* width, int* height, char* error, size_t size)
{
    static const char kSizes[] = "960x540, 1280x720, 1920x1080, 2560x1440 or 3840x2160";
    int w = 0, h = 0;
    const char* c = text;
    // Reads both numbers with one body: the first must stop at the x, the second at the end of the
    // text.
    for (int* n : {&w, &h}) {
        int digits = 0;
        // At most six digits are taken, which keeps the sum well inside an int. A seventh digit
        // stays at c, so ends is false and the word is refused as malformed.
        for (; isdigit((unsigned char)*c) && digits < 6; c++, digits++)
            *n = *n * 10 + (*c - '0');
        bool ends = n == &w ? *c == 'x' : *c == 0;
        if (digits == 0 || !ends)
            return fail(error, size, "--size takes a width and height in pixels such as 1280x720, not '%s'", text);
        // Steps over the x to the height. After the second number it moves past the terminating
        // zero, but c is not read again.
        c++;
    }
    // Comes before the ratio test, so the products below are small enough for a 32-bit long and
    // tall is never zero.
    if (w < OPTIONS_MINWIDTH || h < OPTIONS_MINHEIGHT || w > OPTIONS_MAXWIDTH || h > OPTIONS_MAXHEIGHT)
        return fail(error, size, "--size %dx%d is out of range: from %dx%d to %dx%d, such as %s", w, h,
                    OPTIONS_MINWIDTH, OPTIONS_MINHEIGHT, OPTIONS_MAXWIDTH, OPTIONS_MAXHEIGHT, kSizes);
    // 9 w against 16 h: within 1% of 16:9.
    long wide = 9L * w, tall = 16L * h;
    // 1366x768 gives 12294 against 12288: 6 * 100 is below 12288, so it passes. 1280x800 gives
    // 11520 against 12800: 1280 * 100 is above 12800, so it is refused.
    if (labs(wide - tall) * 100 > tall)
        return fail(error, size, "--size %dx%d is not 16:9, which the scenes are framed for: try %s", w, h, kSizes);
    if (w % 2 != 0 || h % 2 != 0)
        return fail(error, size, "--size %dx%d: width and height must be even (videos halve the colour's size)",
                    w, h);
    *width = w;
    *height = h;
    return true;
}

// The devices a person may name, as the wave-out layer has them:
// "auto, alsa, silent or winmm".
static std::string device_choices()
{
    std::string text;
    int count = 0;
    // Counts the names first, because the second loop must know which one is last to put "or"
    // before it. The sum needs waveout_pickable to give exactly 1 for a device that counts.
    for (int d = 0; d < waveout_devicecount(); d++)
        count += waveout_pickable(d);
    int listed = 0;
    for (int d = 0; d < waveout_devicecount(); d++) {
        if (!waveout_pickable(d))
            continue;
        if (listed > 0)
            text += listed + 1 == count ? " or " : ", ";
        text += waveout_devicename(d);
        listed++;
    }
    return text;
}

// ---------------------------------------------------------------- public functions

int options_parse(int argc, const char* const* argv, s_options* o, char* error, size_t size)
{
    *o = s_options();
    // s_options() has zeroed everything, which already means false, null and OPTIONS_QUALITY_HIGH.
    // Set here are the defaults that need their own value: event is -1 because 0 is a valid event,
    // and to is -1 because a negative end stands for the end of the show.
    o->audio = WAVEOUT_DEVICE_AUTO;
    o->event = -1;
    o->mode = OPTIONS_PLAY;
    o->fps = 60;
    o->from = 0;
    o->to = -1;
    o->width = 1920;
    o->height = 1080;
    bool range_given = false;
    bool quality_given = false;
    const char* range_option = nullptr;

    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // The strings kept in o point into argv and are not copied, so argv must outlive the
        // options.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Options that take a value consume the next word.
        bool takes = strcmp(a, "--data") == 0 || strcmp(a, "--image") == 0 || strcmp(a, "--audio") == 0 ||
                     strcmp(a, "--event") == 0 || strcmp(a, "--render") == 0 || strcmp(a, "--capture") == 0 ||
                     strcmp(a, "--fps") == 0 || strcmp(a, "--from") == 0 || strcmp(a, "--to") == 0 ||
                     strcmp(a, "--clock-log") == 0 || strcmp(a, "--capture-quality") == 0 ||
                     strcmp(a, "--size") == 0;
        // An option that reads v below must also be in the list above. Left out, it could get a
        // null v, and its value would be parsed as the next option.
        if (takes) {
            if (v == nullptr || *v == 0)
                return fail(error, size, "option %s needs a value", a);
            i++;
        }
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            o->help = true;
        } else if (strcmp(a, "--version") == 0) {
            o->version = true;
        } else if (strcmp(a, "--windowed") == 0) {
            o->windowed = true;
        } else if (strcmp(a, "--timing") == 0) {
            o->timing = true;
        } else if (strcmp(a, "--no-watch") == 0) {
            o->nowatch = true;
        } else if (strcmp(a, "--overlay") == 0) {
            o->overlay = true;
        } else if (strcmp(a, "--clock-log") == 0) {
            o->clocklog = v;
        } else if (strcmp(a, "--data") == 0) {
            o->data = v;
        } else if (strcmp(a, "--image") == 0) {
            o->image = v;
        } else if (strcmp(a, "--audio") == 0) {
            o->audio = waveout_devicebyname(v);
            // The same test picks the names in device_choices, so the message lists what is
            // accepted here.
            if (!waveout_pickable(o->audio))
                return fail(error, size, "--audio takes %s, not '%s'", device_choices().c_str(), v);
        } else if (strcmp(a, "--event") == 0) {
            if (!parse_int(v, 0, 255, &o->event))
                return fail(error, size, "--event takes an event number from 0 to 255, not '%s'", v);
        } else if (strcmp(a, "--render") == 0 || strcmp(a, "--capture") == 0) {
            // Any mode already chosen is refused, so giving --render twice fails too.
            if (o->mode != OPTIONS_PLAY)
                return fail(error, size, "only one of --render, --capture and --bench at a time");
            // The third character tells the two apart: r in --render, c in --capture.
            o->mode = a[2] == 'r' ? OPTIONS_RENDER : OPTIONS_CAPTURE;
            o->output = v;
        } else if (strcmp(a, "--capture-quality") == 0) {
            if (strcmp(v, "high") == 0)
                o->quality = OPTIONS_QUALITY_HIGH;
            else if (strcmp(v, "lossless") == 0)
                o->quality = OPTIONS_QUALITY_LOSSLESS;
            else
                return fail(error, size, "--capture-quality takes high or lossless, not '%s'", v);
            // Kept apart from o->quality, which reads the same for an explicit "high" as for the
            // default.
            quality_given = true;
        } else if (strcmp(a, "--size") == 0) {
            // parse_size has already written the error, and it leaves the default size untouched
            // when it fails.
            if (!parse_size(v, &o->width, &o->height, error, size))
                return 0;
        } else if (strcmp(a, "--bench") == 0) {
            if (o->mode != OPTIONS_PLAY)
                return fail(error, size, "only one of --render, --capture and --bench at a time");
            o->mode = OPTIONS_BENCH;
        } else if (strcmp(a, "--fps") == 0) {
            if (!parse_int(v, 1, 1000, &o->fps))
                return fail(error, size,
                            "--fps takes a whole number of frames per second from 1 to 1000, not '%s'", v);
            // Remembers the latest of --fps, --from and --to, so that the check after the loop can
            // name it.
            range_option = a;
        } else if (strcmp(a, "--from") == 0) {
            if (!parse_seconds(v, &o->from))
                return fail(error, size, "--from takes a time in seconds (0 or more), not '%s'", v);
            range_given = true;
            range_option = a;
        } else if (strcmp(a, "--to") == 0) {
            if (!parse_seconds(v, &o->to))
                return fail(error, size, "--to takes a time in seconds (0 or more), not '%s'", v);
            range_option = a;
        } else {
            return fail(error, size, "unknown option '%s'", a);
        }
    }
    // The checks on combinations wait until all words are read, so options may come in any order.
    if (o->data != nullptr && o->image != nullptr)
        return fail(error, size, "--data and --image cannot be used together");
    if (range_option != nullptr && o->mode == OPTIONS_PLAY)
        return fail(error, size, "%s applies to --render, --capture and --bench only", range_option);
    if (o->overlay && o->mode != OPTIONS_RENDER && o->mode != OPTIONS_CAPTURE)
        return fail(error, size, "--overlay applies to --render and --capture only (Tab shows it in play)");
    if (quality_given && o->mode != OPTIONS_CAPTURE)
        return fail(error, size, "--capture-quality applies to --capture only");
    if (o->clocklog != nullptr && o->mode != OPTIONS_PLAY)
        return fail(error, size,
                    "--clock-log applies to live play only (offline frames follow the music exactly)");
    // An unset --to is negative and skips this test. The range leaves out its end, so equal times
    // would hold no frames; --to 0 fails as well, since from is at least 0.
    if (o->to >= 0 && o->to <= o->from)
        return fail(error, size, "--to (%g s) must come after --from (%g s)", o->to, o->from);
    // Only --from sets range_given, so --event still goes with --to and --fps in an offline mode.
    // An explicit --from 0 counts as given.
    if (range_given && o->event >= 0)
        return fail(error, size, "--event and --from cannot be used together");
    return 1;
}

void options_usage(FILE* out)
{
    // The text is the format string itself, so a percent sign added to it must be doubled. The
    // defaults and size limits are written out by hand and have to follow options_parse and the
    // OPTIONS_* constants when those change.
    fprintf(out,
            "usage: oskav [options]\n"
            "Plays the show \"Oskavelde\" by Morvelt (2024), or renders it offline.\n"
            "\n"
            "  --help             print this list and exit\n"
            "  --version          print the version and exit\n"
            "  --timing           print the running order (events, transitions, states in seconds) and exit\n"
            "  --windowed         play in a 1920x1080 window instead of full screen\n"
            "  --size WxH         draw the show at W by H pixels (default 1920x1080, as it was made),\n"
            "                     in play and offline; the picture is scaled to the window. 16:9 and\n"
            "                     even, 320x180 to 7680x4320: 960x540 or 1280x720 keep a slow machine\n"
            "                     fluid, 3840x2160 renders a 4K video\n"
            "  --data DIR         read the show's files from the folder DIR instead of an image;\n"
            "                     shaders, pictures and timing.dat that change there reload by themselves\n"
            "  --no-watch         do not watch the --data folder for changes\n"
            "  --image FILE       mount the image FILE instead of oskav.dat\n"
            "  --audio DEVICE     auto (default: the system's, ALSA or winmm, else silent),\n"
            "                     alsa, winmm (Windows) or silent\n"
            "  --event N          start at event N\n"
            "  --clock-log FILE   write a line per drawn frame: the monotonic time in ns, the music\n"
            "                     position in 44.1 kHz frames it was drawn at, the heard position,\n"
            "                     the frames not yet heard and the event (for chasing sync problems)\n"
            "  --render DIR       render frames as PNG files and audio.wav into DIR\n"
            "  --capture FILE     render to a video with the music through ffmpeg (MP4 unless FILE\n"
            "                     names another container: .mkv, .mov)\n"
            "  --capture-quality high|lossless\n"
            "                     high (default): H.264 4:2:0 tagged BT.709, for players and video\n"
            "                     sites; lossless: the frames' RGB and the music exactly, to archive\n"
            "                     (MP4 or MOV: H.264 RGB and ALAC; MKV: H.264 RGB and FLAC)\n"
            "  --bench            render without writing anything and print frame times\n"
            "  --overlay          draw the author's overlay (Tab in play) over rendered frames\n"
            "  --fps N            frames per second of offline rendering (default 60)\n"
            "  --from SECONDS     start of the rendered range (default 0)\n"
            "  --to SECONDS       end of the rendered range (default: the end of the show)\n");
}

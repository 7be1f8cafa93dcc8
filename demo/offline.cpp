// Offline rendering: PNG frames with audio.wav, a video through ffmpeg, or
// the frame-time benchmark.

#include "demo/offline.h"

#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/demotiming.h"
#include "demo/frameflip.h"
#include "demo/framewriter.h"
#include "demo/passes.h"
#include "demo/resources.h"
#include "demo/show.h"
#include "gfx/gfx.h"
#include "platform/platform_fs.h"
#include "platform/platform_sys.h"
#include "platform/waveout.h"
#include "sound/coresound.h"
#include "sound/wavfile.h"
#include "platform/platform_time.h"

// ---------------------------------------------------------------- constants

static const int kRate = DEMOTIMING_RATE;
static const int kChannels = 2;
// The driver primes the device with its four ring buffers before it mixes
// anything; they are the first the device plays.
static const int kPrimedBuffers = 4;
static const int kPixelBytes = 3;

// One texture read: the floor of what any pass of the chain can cost.
static const char* const kTrivialShader = "#version 120\n"
                                          "uniform sampler2D texture0;\n"
                                          "varying vec2 texCoord;\n"
                                          "void main() { gl_FragColor = texture2D(texture0, texCoord); }\n";

// ---------------------------------------------------------------- types

// What one run has rendered so far, and what its sinks need to know of it.
struct Run {
    const s_options* options;
    double mount_ms;              // for the benchmark's start-up line
    const s_showstartup* times;   // the same
    int target;                   // frame buffer holding each finished frame
    long long first, last, done;  // frame numbers rendered; first and last -1 before the first
    double first_frame_ms;
};

// Where the frames go: files (--render), a video (--capture) or only their
// times (--bench). Each step returns false after printing one line on why.
struct Sink {
    // Before the first frame.
    bool (*start)(Run* run);
    // Frame n, rendered into the target in ms.
    bool (*take)(Run* run, long long n, double ms);
    // After the last frame, before the run is judged: what is still in flight.
    // failed: the run has already failed (nothing more to report).
    bool (*flush)(Run* run, bool failed);
    // After a run that rendered frames: the outputs and the closing line.
    bool (*finish)(Run* run);
    // After a run that failed once it had started: what must not be left
    // behind.
    void (*discard)(Run* run);
};

struct EventTimes {
    std::vector<double> real, floor;
};

// ---------------------------------------------------------------- module state

static int offline_fps = 60;
static long long offline_frame = 0;    // frame being rendered; drives the passes' "time"
static long long played_buffers = 0;   // buffers the manual device has played
static std::vector<short> mix_output;  // mixer output from the music's first frame on

// The sinks' own state; each sink uses its part.
static std::vector<unsigned char> read_back, upright;  // the last frame as read and as written
static std::string audio_path;                         // files and video: the rendered range's sound
static std::string video_path;                         // video: the frames before the sound is added
static FILE* ffmpeg = nullptr;                         // video: the encoder reading the frames
static int trivial_program = -1;                       // benchmark: the floor's program
static std::vector<EventTimes> event_times;            // benchmark: frame times by event

// ---------------------------------------------------------------- internal functions

// The passes' wall clock, offline: where frame n would be in a live run.
static double frame_clock()
{
    return (double)offline_frame / offline_fps;
}

// Everything the device plays after the primed buffers is mixer output, in
// order, from the pass that started with the music's first frame.
static void tap(const void* data, unsigned bytes, void* user)
{
    (void)user;
    if (++played_buffers <= kPrimedBuffers)
        return;
    const short* s = (const short*)data;
    mix_output.insert(mix_output.end(), s, s + bytes / sizeof(short));
}

// Completes one device buffer: the driver refills it with one mixing pass,
// which moves the music on by 512 frames.
static bool complete_pass()
{
    return waveout_manual_complete(1) == 1;
}

static long long mixed_frames()
{
    return (long long)mix_output.size() / kChannels;
}

static double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Makes the folder and any missing folders above it, as mkdir -p does.
static bool make_dir(const std::string& path)
{
    int kind = platform_pathkind(path.c_str(), nullptr);
    if (kind != PLATFORM_PATH_NONE)
        return kind == PLATFORM_PATH_FOLDER;
    size_t slash = path.find_last_not_of('/');
    slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
    if (slash != std::string::npos && slash > 0 && !make_dir(path.substr(0, slash)))
        return false;
    return platform_mkdir(path.c_str()) == 0 ||
           platform_pathkind(path.c_str(), nullptr) == PLATFORM_PATH_FOLDER;
}

// The folder that will hold a file, "." for a bare name.
static std::string folder_of(const std::string& file)
{
    size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// Reads the frame buffer that holds the finished picture into rows from the
// top (frame buffers store their bottom row first).
static void read_upright(std::vector<unsigned char>* rgb, std::vector<unsigned char>* scratch)
{
    scratch->resize((size_t)show_width * show_height * 4);
    rgb->resize((size_t)show_width * show_height * kPixelBytes);
    GFX_ReadPixels(0, 0, show_width, show_height, scratch->data());
    frame_upright_rgb(scratch->data(), show_width, show_height, rgb->data());
}

// Reads the frame buffer that holds the finished picture as OpenGL gives it:
// RGBA, bottom row first.
static void read_rgba(std::vector<unsigned char>* rgba)
{
    rgba->resize((size_t)show_width * show_height * 4);
    GFX_ReadPixels(0, 0, show_width, show_height, rgba->data());
}

static void format_seconds(double s, char* out, size_t size)
{
    if (s < 0 || !isfinite(s))
        s = 0;
    int t = (int)(s + 0.5);
    snprintf(out, size, "%d:%02d", t / 60, t % 60);
}

// One line on standard error, rewritten in place.
static void progress(long long done, long long total, double started_ms, bool last)
{
    static double shown_ms = 0;
    double now = platform_now_ms();
    if (!last && now - shown_ms < 250)
        return;
    shown_ms = now;
    double elapsed = (now - started_ms) / 1000.0;
    double fps = elapsed > 0 ? done / elapsed : 0;
    char left[32];
    format_seconds(fps > 0 && total > done ? (total - done) / fps : 0, left, sizeof left);
    fprintf(stderr, "\rframe %lld/%lld  %.1f fps  %s left   ", done, total, fps, left);
    if (last)
        fputc('\n', stderr);
    fflush(stderr);
}

// The same chain of passes as the frame just drawn (its scenes' pictures on
// their units, its uniforms, its targets) with every pass drawing with the
// trivial program: what the frame would cost if every scene and effect were
// a single texture read.
static void floor_chain(int trivial, int target)
{
    passes_setprogram(trivial);
    ShowPasses(target);
    GFX_Finish();
    passes_setprogram(-1);
}

// The capture file's extension in lower case, "" when its name has none.
static std::string capture_extension(const std::string& name)
{
    size_t base = name.rfind('/');
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot <= base || dot + 1 == name.size())
        return "";
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = (char)tolower((unsigned char)c);
    return ext;
}

// ffmpeg picks the container from the capture file's extension; a name
// without one gets MP4.
static std::string container_option(const std::string& name)
{
    return capture_extension(name).empty() ? "-f mp4 " : "";
}

// The music's encoder for a capture: AAC for the faithful capture; for the
// lossless master, ALAC in MP4 and MOV, FLAC in Matroska. Empty: no
// lossless sound for that container.
static std::string audio_codec(const std::string& name, int quality)
{
    if (quality != OPTIONS_QUALITY_LOSSLESS)
        return "-c:a aac -b:a 256k ";
    std::string ext = capture_extension(name);
    if (ext.empty() || ext == "mp4" || ext == "mov" || ext == "m4v")
        return "-c:a alac ";
    if (ext == "mkv")
        return "-c:a flac ";
    return "";
}

// The picture's encoder. The faithful capture: the RGB frames turned into
// 4:2:0 with the BT.709 matrix at limited range (as HD players decode an
// H.264 file), with exact rounding and full chroma interpolation, and the
// file tagged so; x264 tuned for grain at a quality where the show's film
// grain, dither and one-pixel lines survive (within 1 dB of a lossless
// 4:2:0 encode of the same frames). The master: x264's RGB encoder at
// quantiser 0, which gives back the frames' bytes.
static std::string video_codec(int quality)
{
    if (quality == OPTIONS_QUALITY_LOSSLESS)
        return "-c:v libx264rgb -preset veryfast -qp 0 -pix_fmt rgb24 ";
    return "-vf scale=out_color_matrix=bt709:out_range=tv:flags=bicubic+accurate_rnd+full_chroma_int,"
           "format=yuv420p -c:v libx264 -preset slow -tune grain -crf 8 -colorspace bt709 "
           "-color_primaries bt709 -color_trc bt709 -color_range tv ";
}

// Mixes until the music's play position reaches frame n's start. The
// music's position never stops in stereo output; a position that does not
// move means the music is not playing, and the loop would never end.
static bool mix_up_to(long long want)
{
    while (ShowMusicFrames() < want) {
        long long before = ShowMusicFrames();
        if (!complete_pass()) {
            printf("cannot render: the manual audio device is not running\n");
            return false;
        }
        if (ShowMusicFrames() == before) {
            printf("cannot render: the music's play position does not advance\n");
            return false;
        }
    }
    return true;
}

static void print_bench(const std::vector<EventTimes>& events, double mount_ms, const s_showstartup& times,
                        double first_frame_ms)
{
    std::vector<double> ratios;
    for (size_t e = 0; e < events.size(); e++) {
        const EventTimes& t = events[e];
        if (t.real.empty())
            continue;
        double x = median(t.real), z = median(t.floor);
        double ratio = z > 0 ? x / z : 0.0;
        ratios.push_back(ratio);
        printf("bench event=%zu frames=%zu median_ms=%.2f worst_ms=%.2f floor_ms=%.2f ratio=%.2f\n", e,
               t.real.size(), x, *std::max_element(t.real.begin(), t.real.end()), z, ratio);
    }
    // The budget is read over the events: the median event and the worst.
    if (!ratios.empty())
        printf("bench events=%zu median_ratio=%.2f worst_ratio=%.2f\n", ratios.size(), median(ratios),
               *std::max_element(ratios.begin(), ratios.end()));
    printf(
        "bench startup mount_ms=%.2f window_ms=%.2f pictures_ms=%.2f shaders_ms=%.2f first_frame_ms=%.2f\n",
        mount_ms, times.window_ms, times.pictures_ms, times.shaders_ms, first_frame_ms);
}

// The sound of exactly the rendered frames, cut to the sample, into
// audio_path.
static bool write_audio(const Run* run)
{
    long long a0 = offline_framestart(run->first, offline_fps);
    long long a1 = offline_framestart(run->last + 1, offline_fps);
    while (mixed_frames() < a1) {
        if (!complete_pass()) {
            printf("cannot render: the manual audio device is not running\n");
            return false;
        }
    }
    const short* samples = mix_output.data() + a0 * kChannels;
    if (!wavfile_write(audio_path.c_str(), samples, (uint64_t)(a1 - a0), kChannels, kRate)) {
        printf("cannot write %s\n", audio_path.c_str());
        return false;
    }
    return true;
}

static bool nothing_to_flush(Run*, bool)
{
    return true;
}

static void nothing_to_discard(Run*) {}

// ---- frames: PNG files and audio.wav in the output folder

static bool files_start(Run* run)
{
    audio_path = std::string(run->options->output) + "/audio.wav";
    framewriter_start();
    return true;
}

static bool files_take(Run* run, long long n, double)
{
    char name[64];
    snprintf(name, sizeof name, "/frame_%06lld.png", n);
    read_rgba(&read_back);
    // A file that could not be written is named when the writer is done.
    return framewriter_put(std::string(run->options->output) + name, &read_back, show_width, show_height);
}

static bool files_flush(Run*, bool)
{
    std::string unwritten;
    if (framewriter_finish(&unwritten))
        return true;
    printf("cannot write %s\n", unwritten.c_str());
    return false;
}

static bool files_finish(Run* run)
{
    if (!write_audio(run))
        return false;
    printf("rendered frames %lld to %lld into %s\n", run->first, run->last, run->options->output);
    return true;
}

// ---- video: the frames through ffmpeg, then the sound added

static bool video_start(Run* run)
{
    const char* output = run->options->output;
    video_path = std::string(output) + ".video.mp4";
    audio_path = std::string(output) + ".audio.wav";
    char size[32], rate[16];
    snprintf(size, sizeof size, "%dx%d", show_width, show_height);
    snprintf(rate, sizeof rate, "%d", offline_fps);
    std::string cmd = std::string("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s ") +
                      size + " -r " + rate + " -i - " + video_codec(run->options->quality) +
                      platform_quote(video_path);
    ffmpeg = platform_popen(cmd.c_str(), "w");
    if (ffmpeg == nullptr) {
        printf("cannot capture %s: ffmpeg could not be started\n", output);
        return false;
    }
    return true;
}

static bool video_take(Run* run, long long, double)
{
    read_upright(&upright, &read_back);
    if (fwrite(upright.data(), 1, upright.size(), ffmpeg) != upright.size()) {
        printf("cannot capture %s: ffmpeg stopped reading frames\n", run->options->output);
        return false;
    }
    return true;
}

static bool video_flush(Run* run, bool failed)
{
    int status = ffmpeg != nullptr ? platform_pclose(ffmpeg) : 0;
    ffmpeg = nullptr;
    if (status != 0 && !failed) {
        printf("cannot capture %s: ffmpeg failed to encode the frames\n", run->options->output);
        return false;
    }
    return true;
}

static bool video_finish(Run* run)
{
    const char* output = run->options->output;
    if (!write_audio(run))
        return false;
    std::string cmd = "ffmpeg -hide_banner -loglevel error -y -i " + platform_quote(video_path) + " -i " +
                      platform_quote(audio_path) + " -map 0:v -map 1:a -c:v copy " +
                      audio_codec(output, run->options->quality) + container_option(output) + platform_quote(output);
    int status = system(cmd.c_str());
    remove(video_path.c_str());
    remove(audio_path.c_str());
    if (status != 0) {
        printf("cannot capture %s: ffmpeg failed to add the music\n", output);
        return false;
    }
    printf("captured %lld frames (%.2f s) to %s\n", run->done, (double)run->done / offline_fps, output);
    return true;
}

static void video_discard(Run*)
{
    remove(video_path.c_str());
}

// ---- benchmark: each frame's time against the floor of trivial passes

static bool bench_start(Run*)
{
    trivial_program = GFX_InitShader(vv_default, (char*)kTrivialShader);
    event_times.assign(TIMING_MAXEVENTS, EventTimes());
    return true;
}

static bool bench_take(Run* run, long long, double ms)
{
    EventTimes& t = event_times[demo.currentevent % TIMING_MAXEVENTS];
    t.real.push_back(ms);
    double f0 = platform_now_ms();
    floor_chain(trivial_program, run->target);
    t.floor.push_back(platform_now_ms() - f0);
    return true;
}

static bool bench_finish(Run* run)
{
    print_bench(event_times, run->mount_ms, *run->times, run->first_frame_ms);
    return true;
}

static const Sink kFilesSink = {files_start, files_take, files_flush, files_finish, nothing_to_discard};
static const Sink kVideoSink = {video_start, video_take, video_flush, video_finish, video_discard};
static const Sink kBenchSink = {bench_start, bench_take, nothing_to_flush, bench_finish, nothing_to_discard};

static const Sink& sink_for(int mode)
{
    return mode == OPTIONS_RENDER ? kFilesSink : mode == OPTIONS_CAPTURE ? kVideoSink : kBenchSink;
}

// Renders the frames of the range after start-up into the mode's sink;
// returns the exit status.
static int render_range(const s_options* o, double mount_ms, const s_showstartup& times)
{
    passes_setclock(frame_clock);
    Run run = {o, mount_ms, &times, -1, -1, -1, 0, 0};
    // The last pass goes into a frame buffer of the picture's size, whatever
    // the window is, so the picture read back is exactly that size.
    run.target = GFX_CreateFrameBuffer(show_width, show_height, 0);

    if (snd_demomusic.samples == 0) {
        printf("cannot render: the show has no music (oskav.wav), so its clock would not move\n");
        return 1;
    }
    if (o->event >= 0 && o->event >= demo.numevents) {
        printf("cannot start at event %d: the timing script has %d events\n", o->event, demo.numevents);
        return 1;
    }

    UpdateTempo();
    double from = o->from;
    if (o->event >= 0) {
        // An event that starts before the music (a negative start in the
        // script) renders from the music's beginning, as seeking to it does.
        from = FramesToSeconds((int64_t)EventStartFrames(o->event));
    }
    long long n0 = (long long)ceil(from * offline_fps - 1e-9);
    long long nend = o->to >= 0 ? (long long)ceil(o->to * offline_fps - 1e-9) : LLONG_MAX;
    // Expected end for the progress line: the end marker, else the music's end.
    double end_frames = snd_demomusic.samples;
    if (demo.numevents > SHOW_LASTSCENE + 1)
        end_frames = std::min(end_frames, (double)EventStartFrames(SHOW_LASTSCENE + 1));
    long long show_end = (long long)ceil(end_frames * offline_fps / kRate);
    long long total = std::max(std::min(nend, show_end) - n0, 1LL);

    const Sink& sink = sink_for(o->mode);
    if (!sink.start(&run))
        return 1;
    bool failed = false;
    const double started = platform_now_ms();
    for (long long n = n0; n < nend; n++) {
        if (!mix_up_to(offline_framestart(n, offline_fps))) {
            failed = true;
            break;
        }
        offline_frame = n;
        double t0 = platform_now_ms();
        // The frame shows its own time; the music has been mixed up to it
        // (in whole passes, so a little past it), which the bands read.
        ShowDrawAt(offline_framestart(n, offline_fps));
        ShowFrame(run.target);
        ShowDrawAt(-1);
        // The range ends at the end marker: the frame that reaches it is no
        // longer part of the show.
        if (demo.currentevent > SHOW_LASTSCENE)
            break;
        // Drawn over the finished picture in the target, as the window
        // shows it in debug mode.
        if (o->overlay)
            DrawDebug();
        GFX_Finish();
        double ms = platform_now_ms() - t0;
        if (run.first < 0) {
            run.first = n;
            run.first_frame_ms = ms;
        }
        run.last = n;
        run.done++;
        if (!sink.take(&run, n, ms)) {
            failed = true;
            break;
        }
        progress(run.done, total, started, false);

        GFX_PollEvents();
        if (GFX_WindowShouldClose())
            break;  // Escape
        // A show without an end marker ends with its music.
        if (o->to < 0 && ShowMusicFrames() >= (long long)snd_demomusic.samples)
            break;
    }
    progress(run.done, run.done, started, true);

    if (!sink.flush(&run, failed))
        failed = true;
    if (!failed && run.done == 0) {
        printf("nothing to render: no frame of the show lies in the range asked for\n");
        failed = true;
    }
    if (failed || !sink.finish(&run)) {
        sink.discard(&run);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- public functions

long long offline_framestart(long long n, int fps)
{
    return llround((double)n * kRate / fps);
}

int RunOffline(const s_options* o, double mount_ms)
{
    const bool capture = o->mode == OPTIONS_CAPTURE;
    const bool render = o->mode == OPTIONS_RENDER;
    offline_fps = o->fps;

    // Everything that can be refused without a window is refused first, so
    // nothing is made on disk for a run that cannot happen.
    if (!platform_hasdisplay()) {
        printf("no display found (DISPLAY is not set): offline rendering needs one for its OpenGL "
               "context; run it under scripts/with-display.sh or xvfb-run\n");
        return 1;
    }
    if (capture && platform_findprogram("ffmpeg").empty()) {
        printf("cannot capture %s: ffmpeg was not found on the PATH (install the ffmpeg package)\n",
               o->output);
        return 1;
    }
    if (capture && !platform_canwrite(folder_of(o->output).c_str())) {
        printf("cannot capture %s: the folder %s does not exist or cannot be written\n", o->output,
               folder_of(o->output).c_str());
        return 1;
    }
    if (capture && audio_codec(o->output, o->quality).empty()) {
        printf("cannot capture %s: a lossless capture is written as .mp4, .mov or .mkv\n", o->output);
        return 1;
    }
    if (render && !make_dir(o->output)) {
        printf("cannot render into %s: not a folder that can be made\n", o->output);
        return 1;
    }

    waveout_setdevice(WAVEOUT_DEVICE_MANUAL);
    waveout_manual_settap(tap, nullptr);
    s_showstartup times;
    ShowSetSize(o->width, o->height);
    int started = ShowStart(false, &times);
    if (started != 0)
        return started == -2 ? 2 : 1;
    int status = render_range(o, mount_ms, times);
    GFX_Terminate();
    return status;
}

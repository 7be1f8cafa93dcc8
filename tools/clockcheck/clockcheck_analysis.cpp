// clockcheck's figures: the picture clock's steps from the clock log, and
// the picture's lead over the sound from a stamped recording of the monitor.

#include "tools/clockcheck/clockcheck_analysis.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <complex>

// ---------------------------------------------------------------- parsing

// Next line of text from *pos (without its end), false at the end.
static bool next_line(const std::string& text, size_t* pos, std::string* line)
{
    if (*pos >= text.size())
        return false;
    size_t end = text.find('\n', *pos);
    if (end == std::string::npos)
        end = text.size();
    *line = text.substr(*pos, end - *pos);
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    *pos = end + 1;
    return true;
}

static bool blank(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

// Reads "key=value" words of a header comment.
static void read_header(const std::string& line, s_clocklog* log)
{
    size_t at = line.find("device=");
    if (at != std::string::npos) {
        size_t end = line.find_first_of(" \t", at);
        log->device = line.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
    }
    at = line.find("rate=");
    if (at != std::string::npos) {
        int rate = atoi(line.c_str() + at + 5);
        if (rate > 0)
            log->rate = rate;
    }
}

bool clockcheck_parselog(const std::string& text, s_clocklog* log, std::string* why)
{
    log->frames.clear();
    log->device.clear();
    log->rate = 44100;
    log->underruns = -1;
    size_t pos = 0;
    std::string line;
    for (int number = 1; next_line(text, &pos, &line); number++) {
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        if (line[first] == '#') {
            int n = 0;
            if (sscanf(line.c_str() + first, "# underruns %d", &n) == 1)
                log->underruns = n;
            else if (line.find("clock log:") != std::string::npos)
                read_header(line, log);
            continue;
        }
        s_clockframe frame;
        long long ns = 0;
        int used = 0;
        if (sscanf(line.c_str(), "%lld %lf %lf %lf %d%n", &ns, &frame.music, &frame.heard, &frame.unheard,
                   &frame.event, &used) != 5 ||
            !blank(line.substr((size_t)used))) {
            *why = "line " + std::to_string(number) + ": not five numbers";
            return false;
        }
        frame.ns = (int64_t)ns;
        if (!log->frames.empty() && frame.ns < log->frames.back().ns) {
            *why = "line " + std::to_string(number) + ": time goes back";
            return false;
        }
        log->frames.push_back(frame);
    }
    return true;
}

bool clockcheck_parsestamps(const std::string& text, std::vector<s_stamp>* stamps, std::string* why)
{
    stamps->clear();
    size_t pos = 0;
    std::string line;
    for (int number = 1; next_line(text, &pos, &line); number++) {
        if (blank(line))
            continue;
        long long ns = 0, bytes = 0;
        int used = 0;
        if (sscanf(line.c_str(), "%lld %lld%n", &ns, &bytes, &used) != 2 ||
            !blank(line.substr((size_t)used))) {
            *why = "line " + std::to_string(number) + ": not two numbers";
            return false;
        }
        if (!stamps->empty() && (bytes < stamps->back().bytes || ns < stamps->back().ns)) {
            *why = "line " + std::to_string(number) + ": goes back";
            return false;
        }
        stamps->push_back({(int64_t)ns, (int64_t)bytes});
    }
    return true;
}

// ---------------------------------------------------------------- statistics

double clockcheck_quantile(std::vector<double>& values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    double at = p * (double)(values.size() - 1);
    size_t below = (size_t)floor(at);
    if (below + 1 >= values.size())
        return values.back();
    double frac = at - (double)below;
    return values[below] + (values[below + 1] - values[below]) * frac;
}

// ---------------------------------------------------------------- the clock

void clockcheck_clockfigures(const s_clocklog& log, s_clockfigures* fig)
{
    *fig = s_clockfigures();
    const std::vector<s_clockframe>& f = log.frames;
    fig->frames = f.size();
    if (f.size() < 2)
        return;
    fig->seconds = (double)(f.back().ns - f.front().ns) / 1e9;
    // The span where the music plays: before its first move the show is
    // starting, after its last it has ended. The first move itself is the
    // start (the picture waited for the sound, through a first frame that
    // may have taken long), not a step of a running clock.
    size_t first = 0, last = 0;
    bool moved = false;
    for (size_t i = 1; i < f.size(); i++) {
        if (f[i].music != f[i - 1].music) {
            if (!moved)
                first = i;
            moved = true;
            last = i;
        }
    }
    if (!moved)
        return;
    double msperframe = 1000.0 / (double)log.rate;
    std::vector<double> errors, absolute, walls;
    double sum = 0.0;
    size_t runstart = first;  // first frame of the current run of equal positions
    for (size_t i = first + 1; i <= last; i++) {
        double music = (f[i].music - f[i - 1].music) * msperframe;
        double wall = (double)(f[i].ns - f[i - 1].ns) / 1e6;
        double err = music - wall;
        walls.push_back(wall);
        errors.push_back(err);
        absolute.push_back(fabs(err));
        sum += err;
        if (f[i].music == f[i - 1].music) {
            fig->stills++;
            continue;
        }
        if (f[i].music < f[i - 1].music)
            fig->backward++;
        // The run's picture stood from its first frame until this one.
        if (i - runstart > 1) {
            double stood = (double)(f[i].ns - f[runstart].ns) / 1e6;
            if (stood > kClockcheckFreezeMs) {
                fig->freezes++;
                fig->freeze_max_ms = std::max(fig->freeze_max_ms, stood);
            }
        }
        runstart = i;
    }
    fig->steps = errors.size();
    if (errors.empty())
        return;
    double mean = sum / (double)errors.size();
    double squares = 0.0;
    for (double e : errors)
        squares += (e - mean) * (e - mean);
    fig->err_sd_ms = sqrt(squares / (double)errors.size());
    fig->err_median_ms = clockcheck_quantile(errors, 0.5);
    fig->err_p99_ms = clockcheck_quantile(absolute, 0.99);
    fig->err_max_ms = absolute.back();  // sorted by the quantile
    fig->frame_median_ms = clockcheck_quantile(walls, 0.5);
    fig->frame_max_ms = walls.back();
}

// ---------------------------------------------------------------- times

bool clockcheck_pictureat(const s_clocklog& log, int64_t ns, double* position)
{
    const std::vector<s_clockframe>& f = log.frames;
    if (f.empty() || ns < f.front().ns || ns > f.back().ns)
        return false;
    auto after = std::upper_bound(f.begin(), f.end(), ns,
                                  [](int64_t t, const s_clockframe& frame) { return t < frame.ns; });
    if (after == f.end()) {
        *position = f.back().music;
        return true;
    }
    const s_clockframe& b = *after;
    const s_clockframe& a = *(after - 1);
    double t = b.ns == a.ns ? 1.0 : (double)(ns - a.ns) / (double)(b.ns - a.ns);
    *position = a.music + (b.music - a.music) * t;
    return true;
}

// Reads whose stamps are weighed for one frame: those within this many
// seconds of it.
static const double kStampSpan = 0.25;
static const int kFrameBytes = 4;  // 16-bit stereo

bool clockcheck_recordtime(const std::vector<s_stamp>& stamps, int rate, double f, double* ns)
{
    if (stamps.empty() || f < 0.0 || f >= (double)(stamps.back().bytes / kFrameBytes))
        return false;
    double span = kStampSpan * (double)rate;
    // A read's frames came in one sample period apart, its last one at the
    // stamp: each read implies when frame 0 reached the monitor. A read
    // taken late (the reader was not running) implies a later start, so the
    // earliest nearby is the truest.
    int64_t lowbytes = (int64_t)(f - span) * kFrameBytes;
    auto it = std::lower_bound(stamps.begin(), stamps.end(), lowbytes,
                               [](const s_stamp& s, int64_t b) { return s.bytes < b; });
    double best = 0.0;
    bool found = false;
    for (; it != stamps.end(); ++it) {
        double lastframe = (double)(it->bytes / kFrameBytes) - 1.0;
        if (lastframe < 0.0)
            continue;
        if (lastframe > f + span && found)
            break;
        double origin = (double)it->ns - lastframe * 1e9 / (double)rate;
        if (!found || origin < best)
            best = origin;
        found = true;
    }
    if (!found)
        return false;
    *ns = best + f * 1e9 / (double)rate;
    return true;
}

// ---------------------------------------------------------------- matching

typedef std::complex<double> t_complex;

// In-place radix-2 FFT of a power-of-two length; inverse without the 1/n.
static void fft(std::vector<t_complex>& a, bool inverse)
{
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double angle = 2.0 * M_PI / (double)len * (inverse ? 1.0 : -1.0);
        t_complex step(cos(angle), sin(angle));
        for (size_t i = 0; i < n; i += len) {
            t_complex w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; k++) {
                t_complex u = a[i + k];
                t_complex v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

namespace {

// The song as the matcher sees it: left plus right, and running sums of
// their squares for the norm of any stretch.
struct Song {
    std::vector<double> mono;
    std::vector<int64_t> squares;  // squares[i]: sum of mono^2 over [0, i)
    size_t frames;

    double norm(size_t start, size_t length) const
    {
        return sqrt((double)(squares[start + length] - squares[start]));
    }
};

struct Match {
    bool found;
    double score;
    int64_t start;  // song frame where the window starts
};

}  // namespace

// Finds window w (kClockcheckWindow values) in the song with its start
// between lo and hi: the best normalised cross-correlation.
static Match find_window(const Song& song, const std::vector<double>& w, double wnorm, int64_t lo, int64_t hi)
{
    Match best = {false, -2.0, 0};
    const int64_t n = kClockcheckWindow;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, (int64_t)song.frames - n);
    if (hi < lo || wnorm <= 0.0)
        return best;
    size_t length = (size_t)(hi - lo + n);
    size_t size = 1;
    while (size < length)
        size <<= 1;
    std::vector<t_complex> a(size), b(size);
    for (size_t i = 0; i < length; i++)
        a[i] = song.mono[(size_t)lo + i];
    for (int64_t i = 0; i < n; i++)
        b[(size_t)i] = w[(size_t)i];
    fft(a, false);
    fft(b, false);
    for (size_t i = 0; i < size; i++)
        a[i] *= std::conj(b[i]);
    fft(a, true);
    for (int64_t lag = 0; lag <= hi - lo; lag++) {
        double snorm = song.norm((size_t)(lo + lag), (size_t)n);
        if (snorm <= 0.0)
            continue;
        double score = a[(size_t)lag].real() / (double)size / (wnorm * snorm);
        if (score > best.score) {
            best.score = score;
            best.start = lo + lag;
        }
    }
    best.found = best.score >= kClockcheckMatch;
    return best;
}

// Searches: near the prediction after a match, this far either side (in
// frames); without one, within seconds of where the picture was.
static const int64_t kNearFrames = 1024;
static const double kFarSeconds = 2.0;
// After kFarTries far searches in a row found nothing, one in kFarEvery
// windows searches far.
static const int kFarTries = 4;
static const int kFarEvery = 10;
// A stretch of song whose left-plus-right RMS (16-bit units) is below this
// is too quiet to match after the mixer's scaling; digital silence shorter than
// kSilenceMs is a sample that happens to be zero.
static const double kQuietRms = 50.0;
static const double kSilenceMs = 5.0;
// The song counts as playing where its samples reach this size.
static const int kAudible = 16;

namespace {

struct Window {
    int64_t start;  // recording frame
    bool timed;     // inside the stamps and the log
    bool matched;
    bool quiet;      // the song there is too quiet to match
    bool sound;      // not all digital silence
    int64_t song;    // song frame of the window's start when matched
    double ns;       // when its middle frame was played (when timed)
    double picture;  // the picture's music position then
};

struct Span {
    int64_t start, end;
};

}  // namespace

static bool song_audible(const int16_t* song, size_t songframes, int64_t start, int64_t length)
{
    start = std::max<int64_t>(start, 0);
    int64_t end = std::min<int64_t>(start + length, (int64_t)songframes);
    for (int64_t i = start * 2; i < end * 2; i++)
        if (abs(song[i]) >= kAudible)
            return true;
    return false;
}

// When nothing of the recording was found: a recording that is digital
// silence all through the log's span is one dropout as long as the log (the
// sound never reached the device's output); sound that is not the song is
// a failure (the wrong song, or no show playing).
static bool silent_throughout(const s_clocklog& log, const std::vector<Window>& windows, s_syncfigures* fig,
                              std::string* why)
{
    const Window* first = nullptr;
    const Window* last = nullptr;
    for (const Window& win : windows) {
        if (!win.timed)
            continue;
        if (win.sound) {
            *why = "no window of the recording was found in the song";
            return false;
        }
        if (first == nullptr)
            first = &win;
        last = &win;
    }
    if (first == nullptr) {
        *why = "the recording's stamps do not reach into the log's time";
        return false;
    }
    const double rate = (double)log.rate, half = (double)kClockcheckWindow / 2.0;
    double from = (double)first->start + half - (first->ns - (double)log.frames.front().ns) * rate / 1e9;
    double to = (double)last->start + half + ((double)log.frames.back().ns - last->ns) * rate / 1e9;
    fig->lead_median_ms = fig->lead_p5_ms = fig->lead_p95_ms = fig->drift_ppm = NAN;
    fig->dropouts = 1;
    fig->dropout_ms = (to - from) * 1000.0 / rate;
    return true;
}

bool clockcheck_syncfigures(const s_clocklog& log, const int16_t* song, size_t songframes,
                            const int16_t* recording, size_t recframes, const std::vector<s_stamp>& stamps,
                            s_syncfigures* fig, std::string* why)
{
    *fig = s_syncfigures();
    const int64_t n = kClockcheckWindow;
    const double rate = (double)log.rate;
    if (songframes < (size_t)n) {
        *why = "the song is shorter than one window";
        return false;
    }
    Song s;
    s.frames = songframes;
    s.mono.resize(songframes);
    s.squares.resize(songframes + 1);
    s.squares[0] = 0;
    for (size_t i = 0; i < songframes; i++) {
        int v = song[2 * i] + song[2 * i + 1];
        s.mono[i] = v;
        s.squares[i + 1] = s.squares[i] + (int64_t)v * v;
    }

    std::vector<Window> windows;
    std::vector<double> leads, times, heard;
    std::vector<double> w((size_t)n);
    bool have = false;  // a previous match to predict from
    int misses = 0;     // far searches in a row that found nothing
    int sincefar = 0;   // windows since the last far search
    int64_t lastrec = 0, lastsong = 0;
    for (int64_t start = 0; start + n <= (int64_t)recframes; start += n) {
        Window win = {start, false, false, false, false, 0, 0.0, 0.0};
        double centre = (double)start + (double)n / 2.0;
        double ns = 0.0, picture = 0.0;
        win.timed = clockcheck_recordtime(stamps, log.rate, centre, &ns) &&
                    clockcheck_pictureat(log, (int64_t)ns, &picture);
        win.ns = ns;
        win.picture = picture;
        if (!win.timed) {
            windows.push_back(win);
            continue;
        }
        fig->windows++;
        double wsquares = 0.0;
        for (int64_t i = 0; i < n; i++) {
            const int16_t* frame = recording + 2 * (start + i);
            w[(size_t)i] = frame[0] + frame[1];
            wsquares += w[(size_t)i] * w[(size_t)i];
        }
        double wnorm = sqrt(wsquares);
        win.sound = wnorm > 0.0;
        Match m = {false, 0.0, 0};
        if (have) {
            int64_t predicted = lastsong + (start - lastrec);
            if (predicted >= 0 && predicted + n <= (int64_t)songframes &&
                s.norm((size_t)predicted, (size_t)n) / sqrt((double)n) < kQuietRms)
                win.quiet = true;
            m = find_window(s, w, wnorm, predicted - kNearFrames, predicted + kNearFrames);
        }
        // Sound that is not the song for a while (the wrong song, noise):
        // the far search only now and then.
        bool searchfar = misses < kFarTries || ++sincefar >= kFarEvery;
        if (!m.found && !win.quiet && wnorm > 0.0 && searchfar) {
            misses++;
            sincefar = 0;
            int64_t far = (int64_t)(kFarSeconds * rate);
            int64_t predicted = (int64_t)picture - n / 2;
            m = find_window(s, w, wnorm, predicted - far, predicted + far);
        }
        if (m.found) {
            misses = 0;
            win.matched = true;
            win.quiet = false;
            win.song = m.start;
            have = true;
            lastrec = start;
            lastsong = m.start;
            double at = (double)m.start + (double)n / 2.0;
            fig->matched++;
            leads.push_back((picture - at) * 1000.0 / rate);
            times.push_back(ns / 1e9);
            heard.push_back(at);
        }
        windows.push_back(win);
    }
    if (leads.empty())
        return silent_throughout(log, windows, fig, why);
    fig->lead_median_ms = clockcheck_quantile(leads, 0.5);
    fig->lead_p5_ms = clockcheck_quantile(leads, 0.05);
    fig->lead_p95_ms = clockcheck_quantile(leads, 0.95);

    // Drift: least squares of the heard position against time.
    if (times.size() >= 2) {
        double mt = 0.0, mh = 0.0;
        for (size_t i = 0; i < times.size(); i++) {
            mt += times[i];
            mh += heard[i];
        }
        mt /= (double)times.size();
        mh /= (double)times.size();
        double stt = 0.0, sth = 0.0;
        for (size_t i = 0; i < times.size(); i++) {
            stt += (times[i] - mt) * (times[i] - mt);
            sth += (times[i] - mt) * (heard[i] - mh);
        }
        if (stt > 0.0)
            fig->drift_ppm = (sth / stt / rate - 1.0) * 1e6;
    }

    // Dropouts: from the first window found until the log ends (the show
    // was stopped there; its music ends with the song), runs of digital
    // silence where the song would be heard, and windows of sound that is
    // not the song (unless the song there is too quiet to tell).
    size_t firstw = 0;
    while (!windows[firstw].matched)
        firstw++;
    size_t lastw = firstw;
    for (size_t i = firstw; i < windows.size(); i++)
        if (windows[i].timed && windows[i].picture < (double)songframes)
            lastw = i;
    int64_t from = windows[firstw].start, to = windows[lastw].start + n;
    double heardatend = (double)windows[lastw].start + (double)n / 2.0 +
                        ((double)log.frames.back().ns - windows[lastw].ns) * rate / 1e9;
    to = std::max(from, std::min(to, (int64_t)heardatend));
    std::vector<Span> bad;
    int64_t minsilence = (int64_t)(kSilenceMs * rate / 1000.0);
    size_t wi = firstw;  // the last matched window at or before the run
    for (int64_t i = from; i < to;) {
        if (recording[2 * i] != 0 || recording[2 * i + 1] != 0) {
            i++;
            continue;
        }
        int64_t end = i;
        while (end < to && recording[2 * end] == 0 && recording[2 * end + 1] == 0)
            end++;
        while (wi + 1 < windows.size() && windows[wi + 1].start <= i)
            wi++;
        size_t known = wi;
        while (known > firstw && !windows[known].matched)
            known--;
        int64_t songat = windows[known].song + (i - windows[known].start);
        if (end - i >= minsilence && song_audible(song, songframes, songat, end - i))
            bad.push_back({i, end});
        i = end;
    }
    for (size_t i = firstw; i <= lastw; i++) {
        const Window& win = windows[i];
        if (win.matched || win.quiet || !win.timed)
            continue;
        bool silent = false;
        for (const Span& b : bad)
            if (b.start < win.start + n && b.end > win.start)
                silent = true;
        if (!silent && win.start < to)
            bad.push_back({win.start, std::min(win.start + n, to)});
    }
    std::sort(bad.begin(), bad.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    int64_t total = 0;
    for (size_t i = 0; i < bad.size();) {
        Span merged = bad[i++];
        while (i < bad.size() && bad[i].start <= merged.end)
            merged.end = std::max(merged.end, bad[i++].end);
        fig->dropouts++;
        total += merged.end - merged.start;
    }
    fig->dropout_ms = (double)total * 1000.0 / rate;
    return true;
}

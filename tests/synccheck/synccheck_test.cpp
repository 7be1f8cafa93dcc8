// synccheck's figures on synthetic frames and sound: a song of bursts on
// chosen frame intervals, and frames whose picture jumps on chosen frames,
// taken through the same grey copies, onsets and correlations as rendered
// frames are.

#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "tools/synccheck/synccheck_analysis.h"

namespace {

const int kRate = 44100;
const int kFps = 30;
// A picture twice the grey copy's size each way, so that every cell
// averages a block of pixels.
const int kW = 2 * SYNCCHECK_GREYW, kH = 2 * SYNCCHECK_GREYH;

// A flat RGBA frame of one grey level.
std::vector<uint8_t> Flat(int level, int w = kW, int h = kH)
{
    std::vector<uint8_t> px((size_t)w * h * 4, 255);
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = px[i + 1] = px[i + 2] = (uint8_t)level;
    return px;
}

// Accents: for each of count frames an amplitude from 0 to 1, about a third
// of them set, from the given seed.
std::vector<double> Accents(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> a((size_t)count, 0.0);
    for (double& v : a)
        if (u(rng) < 0.33)
            v = 0.2 + 0.8 * u(rng);
    return a;
}

// A song, from frame first - 2 on: the interval before frame first + i
// holds a steady tone of amplitude accents[i] (silence for 0), so its onset
// strength is accents[i] where the level rises.
std::vector<int16_t> Song(const std::vector<double>& accents, long long first, size_t* frames)
{
    long long end = synccheck_framestart(first + (long long)accents.size(), kRate, kFps);
    std::vector<int16_t> s((size_t)end * 2, 0);
    for (size_t i = 0; i < accents.size(); i++) {
        long long n = first + (long long)i;
        long long a = synccheck_framestart(n - 1, kRate, kFps), b = synccheck_framestart(n, kRate, kFps);
        for (long long f = a; f < b; f++) {
            // A square wave: its RMS is its amplitude.
            int16_t v = (int16_t)lrint(accents[i] * 16000.0 * ((f / 50) % 2 ? 1 : -1));
            s[(size_t)(2 * f)] = s[(size_t)(2 * f + 1)] = v;
        }
    }
    *frames = (size_t)end;
    return s;
}

// The picture's change into each frame, measured from flat frames whose grey
// level jumps by 100 x jumps[i] into frame i (toward mid-grey, so that it
// stays inside 0..255).
std::vector<double> Changes(const std::vector<double>& jumps)
{
    std::vector<double> change(jumps.size(), NAN);
    std::vector<float> before, now;
    int level = 128;
    synccheck_grey(Flat(level).data(), kW, kH, &before);
    for (size_t i = 0; i < jumps.size(); i++) {
        level += (level > 128 ? -1 : 1) * (int)lrint(100.0 * jumps[i]);
        synccheck_grey(Flat(level).data(), kW, kH, &now);
        if (i > 0)
            change[i] = synccheck_change(before, now);
        before = now;
    }
    return change;
}

std::vector<double> Shifted(const std::vector<double>& v, int by)
{
    std::vector<double> out(v.size(), 0.0);
    for (size_t i = 0; i < v.size(); i++) {
        long j = (long)i - by;
        if (j >= 0 && j < (long)v.size())
            out[i] = v[(size_t)j];
    }
    return out;
}

// ---------------------------------------------------------------- the figures

TEST(SyncFigures, PictureAgainstOnsets)
{
    struct Case {
        const char* name;
        int shift;       // the picture's jumps come this many frames after the onsets
        bool unrelated;  // the picture jumps on a pattern of its own
        int peak;        // lag of the highest correlation (unused when unrelated)
    } cases[] = {
        {"on the onsets", 0, false, 0},   {"a frame late", 1, false, 1}, {"two frames late", 2, false, 2},
        {"a frame early", -1, false, -1}, {"unrelated", 0, true, 0},
    };
    const int kCount = 180;         // six seconds
    const long long kFirst = 4500;  // 150 s into a show
    std::vector<double> accents = Accents(kCount, 7);
    size_t songframes = 0;
    std::vector<int16_t> song = Song(accents, kFirst, &songframes);
    std::vector<double> onset = synccheck_onsets(song.data(), songframes, kRate, kFps, kFirst, kCount);
    // The onsets are the accents where the level rose, to the 16-bit steps.
    for (int i = 1; i < kCount; i++)
        EXPECT_NEAR(onset[(size_t)i],
                    std::max(0.0, accents[(size_t)i] - accents[(size_t)i - 1]) * 16000 / 32768, 1e-4)
            << "frame " << i;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> jumps = c.unrelated ? Accents(kCount, 99) : Shifted(onset, c.shift);
        s_syncfigures fig;
        synccheck_figures(Changes(jumps), onset, &fig);
        EXPECT_EQ(fig.frames, kCount - 1);
        if (c.unrelated) {
            for (double r : fig.lag)
                EXPECT_LT(fabs(r), 0.25);
            continue;
        }
        int top = 0;
        for (int k = 1; k < SYNCCHECK_LAGS; k++)
            if (fig.lag[k] > fig.lag[top])
                top = k;
        EXPECT_EQ(top - SYNCCHECK_MAXLAG, c.peak);
        EXPECT_GT(fig.lag[top], 0.97);
        for (int k = 0; k < SYNCCHECK_LAGS; k++) {
            if (k != top) {
                EXPECT_LT(fig.lag[k], 0.5) << "lag " << k - SYNCCHECK_MAXLAG;
            }
        }
        // The best of lag 0 and +1: the correlation itself when the peak is
        // one of them, lower otherwise.
        double want = std::max(fig.lag[SYNCCHECK_MAXLAG], fig.lag[SYNCCHECK_MAXLAG + 1]);
        EXPECT_EQ(fig.best, want);
        if (c.peak == 0 || c.peak == 1) {
            EXPECT_GT(fig.best, 0.97);
        } else {
            EXPECT_LT(fig.best, 0.5);
        }
    }
}

TEST(SyncFigures, MeanChangeAndFlatSeries)
{
    // Changes of 2, 4 and 6 grey levels: their mean, with the unmeasured
    // first frame left out.
    std::vector<double> change = {NAN, 2.0, 4.0, 6.0};
    std::vector<double> onset = {0.0, 0.1, 0.3, 0.2};
    s_syncfigures fig;
    synccheck_figures(change, onset, &fig);
    EXPECT_EQ(fig.frames, 3);
    EXPECT_DOUBLE_EQ(fig.meanchange, 4.0);

    // Silence: the music never rises, so there is no correlation to give.
    synccheck_figures(change, std::vector<double>(4, 0.0), &fig);
    for (double r : fig.lag)
        EXPECT_TRUE(isnan(r));
    EXPECT_TRUE(isnan(fig.best));
    // A picture that changes by the same amount every frame, likewise.
    synccheck_figures({NAN, 3.0, 3.0, 3.0, 3.0}, {0.0, 0.1, 0.5, 0.0, 0.2}, &fig);
    EXPECT_TRUE(isnan(fig.lag[SYNCCHECK_MAXLAG]));
    // Too few pairs at a lag.
    EXPECT_TRUE(isnan(synccheck_correlation({1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, 1)));
    EXPECT_NEAR(synccheck_correlation({1.0, 2.0, 4.0}, {1.0, 2.0, 4.0}, 0), 1.0, 1e-12);
    EXPECT_NEAR(synccheck_correlation({8.0, 6.0, 2.0}, {1.0, 2.0, 4.0}, 0), -1.0, 1e-12);
}

// ---------------------------------------------------------------- the picture

TEST(SyncGrey, CellsAverageTheirBlockOfLuma)
{
    // 1920x1080: cells of 10x10 pixels. Left half pure red, right half white,
    // and one 10x10 block of black at cell (100, 50).
    const int w = 1920, h = 1080;
    std::vector<uint8_t> px((size_t)w * h * 4, 255);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w / 2; x++) {
            uint8_t* p = &px[((size_t)y * w + x) * 4];
            p[1] = p[2] = 0;
        }
    for (int y = 500; y < 510; y++)
        for (int x = 1000; x < 1010; x++) {
            uint8_t* p = &px[((size_t)y * w + x) * 4];
            p[0] = p[1] = p[2] = 0;
        }
    std::vector<float> g;
    synccheck_grey(px.data(), w, h, &g);
    ASSERT_EQ(g.size(), (size_t)SYNCCHECK_GREYW * SYNCCHECK_GREYH);
    EXPECT_NEAR(g[0], 0.2126 * 255, 1e-3);                    // red: its luma
    EXPECT_NEAR(g[SYNCCHECK_GREYW - 1], 255.0, 1e-3);         // white
    EXPECT_NEAR(g[50 * SYNCCHECK_GREYW + 100], 0.0, 1e-3);    // the black block, one cell
    EXPECT_NEAR(g[50 * SYNCCHECK_GREYW + 101], 255.0, 1e-3);  // its neighbour untouched
    // A black block shifted by half a cell shares two cells half and half.
    for (int y = 500; y < 510; y++)
        for (int x = 1000; x < 1015; x++) {
            uint8_t* p = &px[((size_t)y * w + x) * 4];
            p[0] = p[1] = p[2] = x < 1005 ? 255 : 0;
        }
    synccheck_grey(px.data(), w, h, &g);
    EXPECT_NEAR(g[50 * SYNCCHECK_GREYW + 100], 127.5, 1e-3);
    EXPECT_NEAR(g[50 * SYNCCHECK_GREYW + 101], 127.5, 1e-3);
}

TEST(SyncGrey, ChangeBrightnessAndTheFlashPeak)
{
    std::vector<float> a, b;
    synccheck_grey(Flat(10).data(), kW, kH, &a);
    synccheck_grey(Flat(250).data(), kW, kH, &b);
    EXPECT_NEAR(synccheck_change(a, b), 240.0, 1e-4);
    EXPECT_NEAR(synccheck_change(b, a), 240.0, 1e-4);
    EXPECT_EQ(synccheck_change(a, a), 0.0);
    EXPECT_NEAR(synccheck_brightness(b), 250.0, 1e-4);
    // A frame smaller than the copy repeats its pixels.
    synccheck_grey(Flat(77, 4, 3).data(), 4, 3, &a);
    EXPECT_NEAR(synccheck_brightness(a), 77.0, 1e-4);

    // clang-format off
    struct Case {
        std::vector<double> values;
        double peak;
        int frames;
    } cases[] = {
        {{1, 5, 3}, 1, 1},
        {{9, 5, 3}, 0, 1},
        {{1, 2, 3}, 2, 1},
        {{30, 228.0, 228.3, 228.2, 150, 40}, 2, 3},         // clipped: the middle of the white frames
        {{30, 227.9, 228.3, 228.2, 228.25, 40}, 2.5, 4},    // half way between two
        {{30, 227.7, 228.3, 100, 228.1, 228.2, 40}, 2, 1},  // only the run around the brightest
        {{228.3, 228.2, 40}, 0.5, 2},                       // at the range's edge
        {{}, -1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        int frames = -1;
        EXPECT_EQ(synccheck_peak(c.values, kSynccheckPeakTolerance, &frames), c.peak);
        EXPECT_EQ(frames, c.frames);
    }
}

// ---------------------------------------------------------------- the music

TEST(SyncOnsets, RisesOnlyOverTheFrameIntervals)
{
    // Frame n at 30 fps starts at sample n x 1470.
    EXPECT_EQ(synccheck_framestart(3, kRate, kFps), 4410);
    EXPECT_EQ(synccheck_framestart(1, kRate, 60), 735);
    EXPECT_EQ(synccheck_framestart(1, kRate, 24), 1838);  // 1837.5 rounded

    // Silence, then a tone from frame 10's start on (heard in the interval
    // into frame 11), then silence from frame 14's start.
    const size_t frames = 20 * 1470;
    std::vector<int16_t> s(frames * 2, 0);
    for (size_t f = 10 * 1470; f < 14 * 1470; f++)
        s[2 * f] = s[2 * f + 1] = (int16_t)((f / 20) % 2 ? 8192 : -8192);
    std::vector<double> on = synccheck_onsets(s.data(), frames, kRate, kFps, 8, 10);
    ASSERT_EQ(on.size(), 10u);
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE("frame " + std::to_string(8 + i));
        // Only the interval into frame 11 rises; the fall into 15 counts 0.
        EXPECT_NEAR(on[(size_t)i], 8 + i == 11 ? 0.25 : 0.0, 1e-9);
    }
    // Beyond the song's end is silence, not an error.
    on = synccheck_onsets(s.data(), frames, kRate, kFps, 18, 6);
    for (double v : on)
        EXPECT_EQ(v, 0.0);
}

}  // namespace

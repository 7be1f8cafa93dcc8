// The display clock on a fake time line: frames drawn at 60 Hz (with the
// jitter of a busy machine) against sound devices that report the heard
// position coarsely, late, with jitter or not at all for a while.

#include "demo/demotiming.h"
#include "demo/showclock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

const double kRate = 44100.0;
const uint64_t kFrameNs = 16666667;  // 60 Hz

uint64_t ns(double seconds)
{
    return (uint64_t)(seconds * 1e9);
}

double ms(double frames)
{
    return frames * 1000.0 / kRate;
}

// Draws frames from t0 for the given time, each frame at a 60 Hz tick plus
// up to jitter_ns late; heard(t) is the device's report at time t. Returns
// (time, position) of every frame.
struct Drawn {
    uint64_t t;
    double frames;
};
std::vector<Drawn> draw(uint64_t t0, double seconds, const std::function<double(uint64_t)>& heard,
                        uint64_t jitter_ns = 0, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint64_t> late(0, jitter_ns);
    std::vector<Drawn> out;
    for (uint64_t tick = t0; tick < t0 + ns(seconds); tick += kFrameNs) {
        uint64_t t = tick + (jitter_ns ? late(rng) : 0);
        out.push_back({t, ShowClock_Update(t, heard(t))});
    }
    return out;
}

// Frame-to-frame error: each frame's clock step less the time between the
// two frames, in ms; the largest and the standard deviation.
struct StepError {
    double sd_ms, max_ms;
    int backward;
};
StepError steperror(const std::vector<Drawn>& d)
{
    std::vector<double> e;
    int backward = 0;
    for (size_t i = 1; i < d.size(); i++) {
        double step = d[i].frames - d[i - 1].frames;
        if (step < 0)
            backward++;
        e.push_back(ms(step) - (double)(d[i].t - d[i - 1].t) / 1e6);
    }
    double mean = 0, sq = 0, most = 0;
    for (double x : e)
        mean += x / (double)e.size();
    for (double x : e) {
        sq += (x - mean) * (x - mean) / (double)e.size();
        most = std::max(most, std::fabs(x - mean));
    }
    return {std::sqrt(sq), most, backward};
}

class ShowClockTest : public ::testing::Test {
protected:
    void SetUp() override { ShowClock_Reset(); }
};

// Devices that report the heard position in whole mixer buffers (512 or
// 441 frames, seen as they complete), or finely with a few ms of noise:
// the picture moves evenly all the same, at the sound's pace, and close to
// what is heard on average.
TEST_F(ShowClockTest, CoarseOrNoisyReportsGiveEvenFrameSteps)
{
    struct Case {
        const char* name;
        std::function<double(uint64_t)> heard;
        double mean_offset_ms;  // where the report sits on average against the sound
    };
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 2.0);  // ms
    const Case cases[] = {
        {"512-frame steps", [](uint64_t t) { return std::floor(t * kRate / 1e9 / 512) * 512; }, -ms(256)},
        {"441-frame steps", [](uint64_t t) { return std::floor(t * kRate / 1e9 / 441) * 441; }, -ms(220.5)},
        {"2 ms of noise", [&](uint64_t t) { return t * kRate / 1e9 + noise(rng) * kRate / 1000; }, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowClock_Reset();
        std::vector<Drawn> d = draw(ns(1), 20, c.heard, 2000000);
        // The first two seconds settle the steering.
        std::vector<Drawn> settled(d.begin() + 120, d.end());
        StepError e = steperror(settled);
        EXPECT_LT(e.sd_ms, 0.5);
        EXPECT_LT(e.max_ms, 2.0);
        EXPECT_EQ(e.backward, 0);
        double offset = 0;
        for (const Drawn& f : settled)
            offset += (ms(f.frames) - (double)f.t / 1e6) / (double)settled.size();
        EXPECT_NEAR(offset, c.mean_offset_ms, 1.5);
    }
}

// A seek moves the picture at once, and it waits at the target while the
// sound still plays what was queued before; a pause stops it at once,
// however far the sound plays on; a resume waits for the sound to arrive.
TEST_F(ShowClockTest, SeekPauseAndResumeAreTakenAtOnce)
{
    double heard = 44100;
    uint64_t t = ns(10);
    // The first frame takes the heard position and waits there for the
    // sound to move on.
    EXPECT_DOUBLE_EQ(ShowClock_Update(t, heard), 44100.0);
    EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, heard), 44100.0);
    heard += 735;
    EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, heard), heard);
    for (int i = 0; i < 30; i++)
        ShowClock_Update(t += kFrameNs, heard += 735);
    EXPECT_NEAR(ShowClock_Frames(), heard, 735);

    // A seek back to 1 s: what was queued before it plays out for 50 ms
    // more, so the heard position reads up to 50 ms before the target.
    ShowClock_Jump(44100);
    EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, 44100 - 2205), 44100.0);
    EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, 44100 - 1470), 44100.0);
    EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, 44100 - 735), 44100.0);
    heard = 44100 + 100;
    EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, heard), heard);
    heard += 735;
    EXPECT_NEAR(ShowClock_Update(t += kFrameNs, heard), heard, 20);

    // Pause: the sound plays out what was queued, the picture stands.
    heard += 735;
    double paused = ShowClock_Update(t += kFrameNs, heard);
    ShowClock_Pause();
    for (int i = 0; i < 10; i++)
        EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, heard + 200 * i), paused);
    // Resume: the queued silence plays first; the picture waits, then moves
    // with the sound.
    ShowClock_Resume();
    heard = paused - 300;
    EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, heard), paused);
    heard += 200;
    EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, heard), paused);
    heard = paused + 400;
    EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, heard), heard);

    // Several seeks before a frame: the last one counts.
    ShowClock_Jump(441000);
    ShowClock_Jump(882000);
    EXPECT_DOUBLE_EQ(ShowClock_Update(t += kFrameNs, heard + 735), 882000.0);
}

// Never backwards while playing, whatever the sound does short of a seek:
// reports that jitter, stall for a while (an underrun: the picture holds its
// place) or jump ahead (taken at once).
TEST_F(ShowClockTest, NeverStepsBackAndHoldsThroughAStall)
{
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 4.0);
    auto heard = [&](uint64_t t) {
        double s = (double)t / 1e9;
        double at = s * kRate;
        if (s > 5.0 && s < 5.3)  // a stall of 300 ms
            at = 5.0 * kRate;
        else if (s >= 5.3)
            at -= 0.3 * kRate;
        if (s > 9.0)  // a jump of 2 s ahead
            at += 2.0 * kRate;
        return at + noise(rng) * kRate / 1000;
    };
    std::vector<Drawn> d = draw(ns(1), 12, heard, 4000000);
    double most_ahead = 0;
    for (size_t i = 1; i < d.size(); i++) {
        ASSERT_GE(d[i].frames, d[i - 1].frames) << "frame " << i;
        if (d[i].t > ns(5.0) && d[i].t < ns(5.3))
            most_ahead = std::max(most_ahead, d[i].frames - 5.0 * kRate);
    }
    EXPECT_LT(ms(most_ahead), 100.0) << "ran on through the stall";
    EXPECT_NEAR(ms(d.back().frames), ms(heard(d.back().t)), 20.0) << "caught up with the jump";
}

// An hour of play on a sound device whose clock runs 150 ppm fast against
// the monotonic clock, reported with jitter: the picture ends where the
// sound is.
TEST_F(ShowClockTest, KeepsNoDriftOverAnHour)
{
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 1.5);
    auto heard = [&](uint64_t t) { return (double)t / 1e9 * kRate * 1.00015 + noise(rng) * kRate / 1000; };
    std::vector<Drawn> d = draw(ns(1), 3600, heard, 1000000);
    double sound = (double)d.back().t / 1e9 * kRate * 1.00015;
    EXPECT_NEAR(ms(d.back().frames), ms(sound), 2.0);
    EXPECT_EQ(steperror(d).backward, 0);
}

}  // namespace

// Playback control: clamps, gains, the table of active sounds, offsets and
// steps.

#include "sound/coresound.h"
#include "tests/sound/soundtest.h"

#include <cstring>
#include <deque>
#include <gtest/gtest.h>

using soundtest::MakeSound;
using soundtest::ManualSoundSystem;
using soundtest::Mix;

namespace {

// The setters write straight into the global soundsystem record, so each case pairs a setter with
// the field it must change. The inputs cover both sides of the range and both limits. The fields
// are unsigned 16-bit, so an unclamped -5 would be stored as 65531.
TEST(SoundVolumeTest, GlobalVolumesClampTo0To255)
{
    ManualSoundSystem system;
    struct Case {
        void (*set)(int);
        uint16_t* field;
    } setters[] = {
        {Soundsystem_SetMasterVolume, &soundsystem.mastervolume},
        {Soundsystem_SetMusicVolume, &soundsystem.musicvolume},
        {Soundsystem_SetEffectVolume, &soundsystem.effectvolume},
    };
    const int in[] = {300, -5, 0, 255, 77};
    const int out[] = {255, 0, 0, 255, 77};
    for (const Case& c : setters) {
        for (int i = 0; i < 5; i++) {
            c.set(in[i]);
            EXPECT_EQ(*c.field, out[i]) << "volume " << in[i];
        }
    }
}

// Left gain is ((255 - panning) x volume) >> 8 and right gain is (panning x volume) >> 8. Panning
// 64 at volume 100 gives 19100 >> 8 = 74 and 6400 >> 8 = 25. Panning 1000 must really be clamped
// to 255, since its low 8 bits alone would be 232.
TEST(SoundVolumeTest, PanningAndVolumeGiveTheChannelGains)
{
    struct Case {
        int panning;  // -1000: leave the loaded centre
        int volume;   // -1000: leave 255
        int storedpanning, storedvolume, left, right;
    } cases[] = {
        {-1000, 200, 128, 200, 99, 100},  // centre: (127 x 200) >> 8, (128 x 200) >> 8
        {-1, -1000, 255, 255, 0, 254},    // no lower clamp: -1 keeps its low 8 bits
        {1000, -1000, 255, 255, 0, 254},  {0, -1000, 0, 255, 254, 0}, {64, 100, 64, 100, 74, 25},
        {-1000, 999, 128, 255, 126, 127}, {-1000, -3, 128, 0, 0, 0},
    };
    ManualSoundSystem system;
    // A fresh sound per case, so a skipped setter leaves the loaded value and not the previous
    // case's.
    for (const Case& c : cases) {
        s_sound s;
        MakeSound(&s, 1, 16, {0});
        if (c.panning != -1000)
            Soundsystem_SetPanning(&s, c.panning);
        if (c.volume != -1000)
            Soundsystem_SetVolume(&s, c.volume);
        EXPECT_EQ(s.panning, c.storedpanning) << c.panning << "/" << c.volume;
        EXPECT_EQ(s.volume, c.storedvolume) << c.panning << "/" << c.volume;
        EXPECT_EQ(s.leftvolume, c.left) << c.panning << "/" << c.volume;
        EXPECT_EQ(s.rightvolume, c.right) << c.panning << "/" << c.volume;
        Soundsystem_DeleteSound(&s);
    }
}

TEST(SoundTableTest, PlayingAgainRestartsInPlaceAndKeepsLooping)
{
    ManualSoundSystem system;
    s_sound a, b;
    MakeSound(&a, 1, 16, {1, 2, 3, 4});
    MakeSound(&b, 1, 16, {1, 2, 3, 4});
    Soundsystem_PlaySound(&a, 1);
    Soundsystem_PlaySound(&b, 0);
    // Moves the sound off its start, so that position 0 below can only come from the second play.
    Soundsystem_SetSoundOffset(&a, 3);
    Soundsystem_PlaySound(&a, 0);
    EXPECT_EQ(a.loop, 1);
    EXPECT_EQ(a.position, 0u);
    EXPECT_EQ(soundsystem.numactive, 2);
    EXPECT_EQ(active_sounds[0], &a);
    EXPECT_EQ(active_sounds[1], &b);
    Soundsystem_DeleteSound(&a);
    Soundsystem_DeleteSound(&b);
}

// A full table does not stop PlaySound from setting the playing flag, but the mixer is fed from
// the table, so the extra sound is not heard. The other sixteen hold only zero samples, so any
// output would have to be its own.
TEST(SoundTableTest, SeventeenthSoundIsNotAddedAndStaysSilent)
{
    ManualSoundSystem system(1);
    std::deque<s_sound> sounds(17);
    for (int i = 0; i < 16; i++)
        MakeSound(&sounds[i], 1, 16, {0}), Soundsystem_PlaySound(&sounds[i], 1);
    MakeSound(&sounds[16], 1, 16, {10000});
    Soundsystem_PlaySound(&sounds[16], 1);
    EXPECT_EQ(soundsystem.numactive, 16);
    EXPECT_EQ(sounds[16].playing, 1);
    EXPECT_EQ(Mix(2), (std::vector<int>{0, 0}));
    // A place freed in the table takes it.
    Soundsystem_StopSound(&sounds[3]);
    Soundsystem_PlaySound(&sounds[16], 1);
    EXPECT_EQ(soundsystem.numactive, 16);
    // Removal closes the gap and keeps the order: sounds 4 to 15 each move down one slot, which
    // leaves slot 15 for the newcomer.
    EXPECT_EQ(active_sounds[15], &sounds[16]);
    EXPECT_EQ(active_sounds[3], &sounds[4]);
    // 9882 is (10000 x 253) >> 8, where 253 is the sum of the centre gains 126 and 127 at full
    // volume.
    EXPECT_EQ(Mix(1), (std::vector<int>{9882}));
    for (s_sound& s : sounds)
        Soundsystem_DeleteSound(&s);
    EXPECT_EQ(soundsystem.numactive, 0);
}

// Stopping takes the sound out of the table and rewinds it. Resuming only sets the flag and does
// not put it back, so it takes another play to be heard.
TEST(SoundTableTest, ResumeOfAStoppedSoundSetsPlayingButStaysSilent)
{
    ManualSoundSystem system(1);
    s_sound s;
    MakeSound(&s, 1, 16, {10000});
    Soundsystem_PlaySound(&s, 1);
    Mix(1);
    Soundsystem_StopSound(&s);
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(soundsystem.numactive, 0);
    Soundsystem_ResumeSound(&s);
    EXPECT_EQ(s.playing, 1);
    EXPECT_EQ(Mix(2), (std::vector<int>{0, 0}));
    Soundsystem_DeleteSound(&s);
}

TEST(SoundTableTest, StopAndDeleteOutsideTheTableChangeOnlyTheRecord)
{
    ManualSoundSystem system;
    s_sound a, b;
    MakeSound(&a, 1, 16, {1});
    MakeSound(&b, 1, 16, {1});
    int made = soundsystem.numsounds;
    Soundsystem_PlaySound(&a, 0);
    // b was never played, so these values are set by hand to show that the stop resets the record
    // while a keeps its slot.
    b.position = 77;
    b.playing = 1;
    Soundsystem_StopMusic(&b);
    EXPECT_EQ(b.position, 0u);
    EXPECT_EQ(b.playing, 0);
    EXPECT_EQ(soundsystem.numactive, 1);
    Soundsystem_DeleteSound(&a);
    Soundsystem_DeleteSound(&b);
    EXPECT_EQ(soundsystem.numactive, 0);
    EXPECT_EQ(soundsystem.numsounds, made - 2);
    s_sound empty = s_sound();
    // With the count already at zero, deleting an empty record must not take it below.
    soundsystem.numsounds = 0;
    Soundsystem_DeleteSound(&empty);
    EXPECT_EQ(soundsystem.numsounds, 0);
}

TEST(SoundOffsetTest, OffsetRoundTripsInFramesForOneAndTwoChannels)
{
    ManualSoundSystem system;
    const uint64_t offsets[] = {0, 1, 12345, 44100 * 240, 2147483647ull};
    for (int channels = 1; channels <= 2; channels++) {
        s_sound s;
        MakeSound(&s, channels, 16, std::vector<int>((size_t)(4 * channels), 0));
        for (uint64_t n : offsets) {
            Soundsystem_SetSoundOffset(&s, n);
            EXPECT_EQ(Soundsystem_GetSoundOffset(s), (int32_t)n) << channels << " channels";
            // Position counts samples in 1/256 steps, so a stereo frame is 512. The largest offset
            // needs more than 32 bits here, and offsets far past the four loaded frames are kept
            // as given.
            EXPECT_EQ(s.position, n * 256 * channels);
        }
        Soundsystem_DeleteSound(&s);
    }
}

TEST(SoundOffsetTest, MixerMovesTheOffsetByOneFramePerOutputFrame)
{
    ManualSoundSystem system(2);
    for (int channels = 1; channels <= 2; channels++) {
        s_sound music;
        MakeSound(&music, channels, 16, std::vector<int>((size_t)(100 * channels), 0));
        Soundsystem_PlayMusic(&music, 0);
        // Offset 1000 is beyond the 100 loaded frames and the music does not loop, yet its offset
        // must keep counting: 1000 + 512 = 1512.
        Soundsystem_SetSoundOffset(&music, 1000);
        Mix(512);
        EXPECT_EQ(Soundsystem_GetSoundOffset(music), 1512) << channels << " channels";
        Soundsystem_DeleteSound(&music);
    }
}

// Step is the position advance per output frame: 256 x rate / 44100 x channels, rounded down.
// 22050 Hz mono gives 128.
TEST(SoundStepTest, StepFollowsRateAndChannels)
{
    ManualSoundSystem system;
    struct Case {
        int frequency, channels;
        uint32_t step;
    } cases[] = {
        {22050, 1, 128}, {44100, 2, 512}, {44100, 1, 256}, {11025, 2, 128}, {48000, 1, 278},
    };
    for (const Case& c : cases) {
        s_sound s;
        Soundsystem_CreateSoundStream(&s, nullptr, c.frequency, 16, c.channels, 4);
        EXPECT_EQ(s.step, c.step) << c.frequency << " Hz, " << c.channels << " channels";
        EXPECT_EQ(s.size, 8u * c.channels);
        EXPECT_EQ(s.loop, 1);
        EXPECT_EQ(s.playing, 0);
        Soundsystem_SetFrequency(&s, c.frequency * 2);
        // The new step is worked out from the rate, not by doubling the old one: 48000 Hz gives
        // 278.6, cut to 278, while 96000 Hz gives 557.3, cut to 557. The stored frequency stays as
        // created.
        EXPECT_EQ(s.step, c.step * 2 + (c.frequency == 48000 ? 1 : 0));
        EXPECT_EQ(s.frequency, (uint32_t)c.frequency);
        Soundsystem_DeleteSound(&s);
    }
}

TEST(SoundTextTest, UpcaseChangesOnlyLowercaseLetters)
{
    // The backquote and the brace sit just outside a to z in ASCII, so they catch a range check
    // that is off by one.
    char text[] = "a.wAv-z{}@`0";
    EXPECT_EQ(upcase_sound(text), text);
    EXPECT_STREQ(text, "A.WAV-Z{}@`0");
}

TEST(SoundOffsetTest, RecordWithoutDataReportsOffsetZero)
{
    s_sound empty = s_sound();
    EXPECT_EQ(Soundsystem_GetSoundOffset(empty), 0);
}

}  // namespace

#pragma once
// The show around its frame: mounting the image, start-up in its fixed
// order, one frame of the chain of passes, and the keyboard. The live
// player (main) and offline rendering share these, so a rendered frame is
// the frame the player would show. Main thread only.

#include <stdint.h>
#include <stdio.h>

#include "demo/demotiming.h"
#include "demo/scenes.h"
#include "sound/coresound.h"

struct GLFWwindow;

// ---------------------------------------------------------------- the show's state

extern int fx1_framebuffer_id;  // track 0's scene
extern int fx2_framebuffer_id;  // track 1's scene while a transition runs
extern int framebuffer_id;      // output of the transition pass
extern int framebufferpost_id;  // output of the pre-post pass
extern s_sound snd_demomusic;
extern bool showdebug;
extern bool demopaused;
extern bool demoloop;      // debug mode: the music loops one event
extern int demoloopevent;  // the event it loops

// The image the show mounts when none is named.
#define SHOW_IMAGE_NAME "oskav.dat"
#define SHOW_TITLE      "Morvelt - Oskavelde (2024)"
// The size the show was made at: its default picture size, and the units
// its layout (window, overlay, the scenes' framing) is given in.
enum { SHOW_WIDTH = 1920, SHOW_HEIGHT = 1080 };
// The picture's size in pixels: the frame buffers and every pass. A window
// of another size shows it scaled, with black bars. Set before ShowStart.
extern int show_width;
extern int show_height;
void ShowSetSize(int width, int height);
// Events 0..SHOW_LASTSCENE are scenes; the show ends once the current event
// passes this.
enum { SHOW_LASTSCENE = SCENES_NUMSCENES - 1 };

// Wall-clock milliseconds of the start-up steps, for the benchmark.
struct s_showstartup {
    double window_ms;    // window, context and the four frame buffers
    double sound_ms;     // sound system and music
    double shaders_ms;   // LoadShaders
    double pictures_ms;  // LoadResources
    double timing_ms;    // transitions and the timing script
};

// ---------------------------------------------------------------- start-up

// Mounts the show's files: the folder dir (directory mode) when given, else
// the image file image when given, else "oskav.dat" in the working
// directory, else an image appended to the executable self (may be null).
// On failure prints one line naming what could not be mounted and why, and
// returns 0.
int ShowMount(const char* dir, const char* image, const char* self);

// Start-up after the mount, in the show's order: window (full screen or a
// 1920x1080 window), cursor, key callback, frame buffers, sound system (on
// the audio device chosen beforehand), music, shaders, pictures,
// transitions, timing script, and the music started from its beginning.
// Returns 0, -1 when no window could be opened, or -2 when the picture is
// larger than this OpenGL's frame buffers may be (each after printing why).
// times may be null.
int ShowStart(bool fullscreen, s_showstartup* times);

// Reads the timing script and prints the running order as the show plays
// it: one line "timing rate=... tempo=... row_frames=... events=N", then per
// event "event I start_s=S into_s=T after_s=U transition=K states_s=A,B,..."
// (seconds from the music's beginning; the transition that leads into the
// event runs from T before its start to U after it: U is 0 but for an
// impact, which is centred on the start). Needs the mount only: no window,
// no sound.
void ShowPrintTiming(FILE* out);

// ---------------------------------------------------------------- the frame

// One frame up to (not including) the buffer swap: tempo, play position,
// timing, end test, bands, the two scenes, transition, pre-post and post.
// The post pass draws into frame buffer target, or into the window when
// target is -1 (scaled and fitted with black bars when the window's frame
// buffer is not the picture's size).
void ShowFrame(int target);
// The passes of ShowFrame alone (the two scenes, transition, pre-post and
// post), with the timing and bands as the last ShowFrame left them.
void ShowPasses(int target);

// Seeks the music to the start of event index (as the key Right does).
void ShowSeekEvent(int index);

// The music's play position in sample frames, as heard: on a device that
// mixes well ahead of its output (the browser's) the frames it holds unheard
// are taken off.
int64_t ShowMusicFrames();
// Live play: frames are drawn at the display clock (showclock.h), which
// follows the music as heard smoothly; seeks, loops, pause and resume are
// taken at once. Off (the default): frames are drawn at the music's
// position itself, unless ShowDrawAt gives their time. Resets the display
// clock.
void ShowUseDisplayClock(bool on);
// Offline rendering: frames are drawn at this position in sample frames,
// the frame's own time, rather than at the music's position, which the mixer
// moves on in whole passes (up to a pass past the frame's time). A negative
// position goes back to the music's (or the display clock's) position.
void ShowDrawAt(int64_t frames);
// One line of the clock log for the frame ShowFrame last drew, flushed:
// the monotonic time in ns at which its time was taken, the music position
// in frames it was drawn at, the heard position read then, the frames the
// sound device held unheard, and the current event.
void ShowWriteClockLine(FILE* out);

// ---------------------------------------------------------------- the author's live loop

// Reloads every shader (key S); the transitions follow their programs.
void ShowReloadShaders();
// Rereads the timing script (key L).
void ShowReloadTiming();
// Reloads the one file of the show with this name: a shader, a picture or
// "timing.dat". 1 when the show has such a file.
int ShowReloadFile(const char* name);
// Watches the folder dir (the mounted folder) for shaders, pictures and the
// timing script that change, from the next ShowPollWatch on.
void ShowWatch(const char* dir);
// Reloads what changed in the watched folder, with one line for each file;
// looks at the folder at most four times a second. Live play calls it once
// a frame.
void ShowPollWatch();

// ---------------------------------------------------------------- keys

void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods);
// The author's overlay, drawn over the window's picture in debug mode: the
// event and its scene, state and state time, clock tick, music time, tempo,
// the four bands, frame time, the pause and loop marks and the last reload
// error.
void DrawDebug();

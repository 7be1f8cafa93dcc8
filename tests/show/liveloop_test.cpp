// The author's live loop on the small test show, mounted as a folder and
// played by the manual audio device: reloads (any number of them) that keep
// every pass whole, a broken shader that keeps the last good program, files
// that reload when saved, the prelude before every shader, passes without a
// program, the overlay and the event loop. Each test starts the show once (ctest runs each on its own).

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "demo/demotiming.h"
#include "demo/overlay.h"
#include "demo/resources.h"
#include "demo/show.h"
#include "gfx/gfx.h"
#include "platform/waveout.h"
#include "tests/show/runningshow.h"
#include "tests/show/testimage.h"
#include "tests/testutil.h"

using namespace showtest;

namespace {

// Live GL objects of each kind, counted by name (Mesa gives names out from 1
// upwards and reuses freed ones, so a leak raises the count and a stale name
// shows as one more or one less).
struct GlObjects {
    int programs = 0, shaders = 0, textures = 0;
    bool operator==(const GlObjects& o) const
    {
        return programs == o.programs && shaders == o.shaders && textures == o.textures;
    }
};

GlObjects CountGlObjects()
{
    // Names are not given out again at once: look a little past the highest
    // name the program table holds.
    GLuint highest = 0;
    for (int i = 0; i < GFX_numshaders; i++)
        for (GLuint name : {GFX_shader[i].program, GFX_shader[i].vertex, GFX_shader[i].fragment})
            highest = name > highest ? name : highest;
    GlObjects n;
    for (GLuint name = 1; name < highest + 256; name++) {
        n.programs += glIsProgram(name) ? 1 : 0;
        n.shaders += glIsShader(name) ? 1 : 0;
    }
    for (GLuint name = 1; name < 4096; name++)
        n.textures += glIsTexture(name) ? 1 : 0;
    return n;
}

std::string SceneShader(const unsigned char c[3])
{
    char text[256];
    snprintf(text, sizeof text,
             "#version 120\nvoid main() { gl_FragColor = vec4(%d.0, %d.0, %d.0, 255.0) / 255.0; }\n", c[0],
             c[1], c[2]);
    return text;
}

// Saves a file as editors that write a new file and rename it over the old one do.
bool SaveByRename(const std::string& path, const std::string& text)
{
    std::string fresh = path + ".new";
    return testutil::WriteFile(fresh, text) && rename(fresh.c_str(), path.c_str()) == 0;
}

class LiveLoop : public RunningShow {
protected:
    void PlayUntil(double seconds) { PlayUntilFrame((long long)(seconds * kRate)); }

    // One frame into the target (painted black first, so that a frame that
    // draws nothing shows), read back whole as RGBA rows, bottom row first.
    std::vector<unsigned char> Frame()
    {
        GFX_SetFrameBuffer(target);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ShowFrame(target);
        glFinish();
        GFX_SetFrameBuffer(target);
        std::vector<unsigned char> rgba((size_t)SHOW_WIDTH * SHOW_HEIGHT * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, SHOW_WIDTH, SHOW_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    static std::vector<unsigned char> Centre(const std::vector<unsigned char>& frame)
    {
        size_t at = ((size_t)SHOW_HEIGHT / 2 * SHOW_WIDTH + SHOW_WIDTH / 2) * 4;
        return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
    }

    // The window's back buffer at (x, y) counted from the top-left.
    static std::vector<unsigned char> WindowPixel(int x, int y)
    {
        unsigned char px[4];
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, SHOW_HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2], px[3]};
    }
};

// Half-way through the test show's wipe into event 1, which mixes scenes 0
// and 1 with transition_linearwipe.
const double kInsideWipe = 0.5 * (EventStartSeconds(0) + EventStartSeconds(1)) + 0.2;

TEST_F(LiveLoop, TransitionsAfterAnyNumberOfShaderReloadsArePixelIdentical)
{
    PlayUntil(kInsideWipe);
    std::vector<unsigned char> before = Frame();
    ASSERT_GT(demo.blend, 0.0f);
    std::vector<unsigned char> centre = Centre(before);
    ASSERT_NE(centre, Colour(0)) << "the wipe should mix the two scenes here";
    ASSERT_NE(centre, Colour(1));

    const int programs = GFX_numshaders;
    Press(GLFW_KEY_S);
    EXPECT_EQ(Frame(), before) << "after one reload";
    for (int i = 0; i < 30; i++)
        Press(GLFW_KEY_S);
    EXPECT_EQ(Frame(), before) << "after 31 reloads";
    // A reload builds into the records the globals name: the table keeps its size.
    EXPECT_EQ(GFX_numshaders, programs);
    EXPECT_EQ(demo.transitions[3].shader, transition_linearwipe);
}

#if defined(OSKAV_XKEYS)
// The same through the window system: keys pressed on the X display reach
// the show's key callback while it polls its events.
TEST_F(LiveLoop, RealKeyPressesReloadTheShadersAndTheTransitionStaysWhole)
{
    PlayUntil(kInsideWipe);
    std::vector<unsigned char> before = Frame();
    std::string command = std::string("'") + OSKAV_XKEYS + "' --window '" + SHOW_TITLE + "' --pid " +
                          std::to_string((long)getpid()) + " --wait 20 Tab +100 s +100 s +100 s +100 Down &";
    ASSERT_EQ(system(command.c_str()), 0);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 2000 && !demoloop; i++) {
        GFX_SwapBuffers();
        usleep(10 * 1000);
    }
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(demoloop) << "the keys never arrived: " << out;
    size_t built = 0;
    for (size_t at = out.find("Shader ID: "); at != std::string::npos; at = out.find("Shader ID: ", at + 1))
        built++;
    EXPECT_EQ(built, 3u * (size_t)GFX_numshaders) << out;
    EXPECT_EQ(Frame(), before);
}
#endif

TEST_F(LiveLoop, AThousandReloadsGrowNoTableMemoryOrGlObjects)
{
    PlayUntil(kInsideWipe);
    std::vector<unsigned char> before = Frame();
    // Rounds of S, R and L; OSKAV_RELOAD_ROUNDS changes their number.
    int rounds = getenv("OSKAV_RELOAD_ROUNDS") != nullptr ? atoi(getenv("OSKAV_RELOAD_ROUNDS")) : 1000;
    // Settle the driver's own caches before the first count.
    for (int i = 0; i < 5; i++) {
        Press(GLFW_KEY_S);
        Press(GLFW_KEY_R);
        Press(GLFW_KEY_L);
    }
    const int programs = GFX_numshaders, transitions = demo.numtransitions, events = demo.numevents;
    const GlObjects objects = CountGlObjects();
    const long long heap = (long long)testutil::HeapInUse();
    for (int i = 0; i < rounds; i++) {
        Press(GLFW_KEY_S);
        Press(GLFW_KEY_R);
        Press(GLFW_KEY_L);
    }
    const GlObjects after = CountGlObjects();
    const long long grown = (long long)testutil::HeapInUse() - heap;
    printf("after %d rounds of S, R and L: programs in the table %d -> %d, GL programs %d -> %d, "
           "shaders %d -> %d, textures %d -> %d, heap %+lld bytes\n",
           rounds, programs, GFX_numshaders, objects.programs, after.programs, objects.shaders, after.shaders,
           objects.textures, after.textures, grown);
    EXPECT_EQ(GFX_numshaders, programs);
    EXPECT_EQ(demo.numtransitions, transitions);
    EXPECT_EQ(demo.numevents, events);
    EXPECT_TRUE(after == objects);
    // A leak of one texture's pixels or one shader's text a round would be
    // far more than this.
    EXPECT_LT(grown, 256 * 1024);
    EXPECT_EQ(Frame(), before);
}

TEST_F(LiveLoop, ABrokenShaderKeepsTheLastGoodProgramAndSaysWhereUntilMended)
{
    PlayUntil(EventStartSeconds(2) + 0.05);
    ASSERT_EQ(Centre(Frame()), Colour(2));
    const GLuint program = GFX_shader[shader_fx_intro].program;
    ASSERT_TRUE(testutil::WriteFile(dir.file("fx_intronew.glsl"),
                                    "#version 120\nvoid main() {\n  gl_FragColor = vec4(1.0) +;\n}\n"));
    testing::internal::CaptureStdout();
    Press(GLFW_KEY_S);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("fx_intronew.glsl:3: "), std::string::npos) << out;
    EXPECT_NE(out.find("the previous program stays"), std::string::npos) << out;
    EXPECT_EQ(GFX_shader[shader_fx_intro].program, program);
    EXPECT_EQ(Centre(Frame()), Colour(2));
    EXPECT_NE(std::string(ResourcesReloadError()).find("fx_intronew.glsl:3"), std::string::npos);

    // Another file reloading does not clear it; the mended file does.
    ASSERT_TRUE(ShowReloadFile("post.glsl"));
    EXPECT_STRNE(ResourcesReloadError(), "");
    unsigned char white[3] = {255, 255, 255};
    ASSERT_TRUE(testutil::WriteFile(dir.file("fx_intronew.glsl"), SceneShader(white)));
    Press(GLFW_KEY_S);
    EXPECT_STREQ(ResourcesReloadError(), "");
    EXPECT_EQ(Centre(Frame()), std::vector<unsigned char>({255, 255, 255, 255}));

    // A picture that is gone or broken keeps its previous texture.
    GLuint clock = bmp_clock.textureid;
    ASSERT_TRUE(testutil::WriteFile(dir.file("clock.png"), "not a picture"));
    Press(GLFW_KEY_R);
    EXPECT_EQ(bmp_clock.textureid, clock);
    EXPECT_TRUE(glIsTexture(clock));
    EXPECT_NE(std::string(ResourcesReloadError()).find("clock.png"), std::string::npos);
}

TEST_F(LiveLoop, FilesSavedInAWatchedFolderReloadWithoutAKey)
{
    PlayUntil(EventStartSeconds(2) + 0.05);
    ASSERT_EQ(Centre(Frame()), Colour(2));
    ShowWatch(dir.path().c_str());
    ShowPollWatch();

    const unsigned char amber[3] = {250, 170, 40};
    ASSERT_TRUE(SaveByRename(dir.file("fx_intronew.glsl"), SceneShader(amber)));
    // The timing script moves event 3 earlier than the clock: the scene on
    // screen becomes event 3's.
    std::string timing = testutil::ReadFile(dir.file("timing.dat"));
    std::string moved = timing;
    size_t at = moved.find("event 3 11 ");
    ASSERT_NE(at, std::string::npos);
    moved.replace(at, 11, "event 3 10 ");

    testing::internal::CaptureStdout();
    // Within a second of the save, with the frame loop running.
    std::vector<unsigned char> seen;
    for (int i = 0; i < 20 && seen != std::vector<unsigned char>({250, 170, 40, 255}); i++) {
        usleep(60 * 1000);
        ShowPollWatch();
        seen = Centre(Frame());
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen, std::vector<unsigned char>({250, 170, 40, 255})) << out;
    EXPECT_NE(out.find("fx_intronew.glsl changed on disk: reloading it"), std::string::npos) << out;
    // Only what changed reloads.
    EXPECT_EQ(out.find("post.glsl"), std::string::npos) << out;
    EXPECT_EQ(out.find("pngbuffer loaded"), std::string::npos) << out;

    ASSERT_TRUE(SaveByRename(dir.file("timing.dat"), moved));
    for (int i = 0; i < 20 && demo.events[3].start != 20; i++) {
        usleep(60 * 1000);
        ShowPollWatch();
    }
    EXPECT_EQ(demo.events[3].start, 20);
    EXPECT_EQ(Centre(Frame()), Colour(3));
}

// The programs of the whole table, to see that none was replaced.
std::vector<GLuint> Programs()
{
    std::vector<GLuint> programs;
    for (int i = 0; i < GFX_numshaders; i++)
        programs.push_back(GFX_shader[i].program);
    return programs;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// A scene painting the prelude's kTestColour.
const char* const kPreludeScene = "#version 120\nvoid main() { gl_FragColor = vec4(kTestColour, 1.0); }\n";

std::string TestPrelude(const unsigned char c[3])
{
    char text[256];
    snprintf(text, sizeof text,
             "// The test's prelude.\n\nconst vec3 kTestColour = vec3(%d.0, %d.0, %d.0) / 255.0;\n", c[0], c[1],
             c[2]);
    return text;
}

// Compiler messages name the file and line they are about, with the
// prelude before every shader: a fault in the prelude names the prelude's
// line (once, though every shader meets it), a fault in a scene the
// scene's own line. Either keeps every program.
TEST_F(LiveLoop, AFaultNamesThePreludeOrTheSceneAndItsOwnLine)
{
    PlayUntil(EventStartSeconds(2) + 0.05);
    ASSERT_EQ(Centre(Frame()), Colour(2));
    const unsigned char amber[3] = {250, 170, 40};
    ASSERT_TRUE(testutil::WriteFile(dir.file("prelude.glsl"), TestPrelude(amber)));
    ASSERT_TRUE(testutil::WriteFile(dir.file("fx_intronew.glsl"), kPreludeScene));
    Press(GLFW_KEY_S);
    ASSERT_STREQ(ResourcesReloadError(), "");
    ASSERT_EQ(Centre(Frame()), std::vector<unsigned char>({250, 170, 40, 255}));
    const std::vector<GLuint> programs = Programs();

    // Line 4 of the prelude.
    ASSERT_TRUE(testutil::WriteFile(dir.file("prelude.glsl"), TestPrelude(amber) + "float broken = ;\n"));
    testing::internal::CaptureStdout();
    Press(GLFW_KEY_S);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "prelude.glsl:4: "), 1u) << out;
    EXPECT_NE(out.find("the previous program stays"), std::string::npos) << out;
    EXPECT_EQ(out.find("fx_intronew.glsl:"), std::string::npos) << out;
    EXPECT_NE(std::string(ResourcesReloadError()).find("prelude.glsl:4: "), std::string::npos);
    EXPECT_EQ(Programs(), programs);
    EXPECT_EQ(Centre(Frame()), std::vector<unsigned char>({250, 170, 40, 255}));

    // Mended; then line 3 of the scene, below the prelude's lines.
    ASSERT_TRUE(testutil::WriteFile(dir.file("prelude.glsl"), TestPrelude(amber)));
    ASSERT_TRUE(testutil::WriteFile(dir.file("fx_intronew.glsl"),
                                    "#version 120\nvoid main() {\n  gl_FragColor = vec4(kTestColour, 1.0) +;\n}\n"));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ShowReloadFile("fx_intronew.glsl"));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("fx_intronew.glsl:3: "), std::string::npos) << out;
    EXPECT_EQ(out.find("prelude.glsl"), std::string::npos) << out;
    EXPECT_NE(std::string(ResourcesReloadError()).find("fx_intronew.glsl:3: "), std::string::npos);
    EXPECT_EQ(Programs(), programs);

    // A prelude that is gone keeps every program too, and says so.
    ASSERT_TRUE(testutil::WriteFile(dir.file("fx_intronew.glsl"), kPreludeScene));
    ASSERT_EQ(remove(dir.file("prelude.glsl").c_str()), 0);
    testing::internal::CaptureStdout();
    Press(GLFW_KEY_S);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("prelude.glsl: cannot be opened; the previous programs stay"), std::string::npos) << out;
    EXPECT_EQ(Programs(), programs);
    EXPECT_EQ(Centre(Frame()), std::vector<unsigned char>({250, 170, 40, 255}));
}

// Saving the prelude rebuilds every shader with it.
TEST_F(LiveLoop, SavingThePreludeReloadsEveryShader)
{
    PlayUntil(EventStartSeconds(2) + 0.05);
    const unsigned char amber[3] = {250, 170, 40}, cyan[3] = {32, 232, 255};
    ASSERT_TRUE(testutil::WriteFile(dir.file("prelude.glsl"), TestPrelude(amber)));
    ASSERT_TRUE(testutil::WriteFile(dir.file("fx_intronew.glsl"), kPreludeScene));
    Press(GLFW_KEY_S);
    ASSERT_EQ(Centre(Frame()), std::vector<unsigned char>({250, 170, 40, 255}));
    ShowWatch(dir.path().c_str());
    ShowPollWatch();

    ASSERT_TRUE(SaveByRename(dir.file("prelude.glsl"), TestPrelude(cyan)));
    testing::internal::CaptureStdout();
    std::vector<unsigned char> seen;
    for (int i = 0; i < 20 && seen != std::vector<unsigned char>({32, 232, 255, 255}); i++) {
        usleep(60 * 1000);
        ShowPollWatch();
        seen = Centre(Frame());
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen, std::vector<unsigned char>({32, 232, 255, 255})) << out;
    EXPECT_EQ(Count(out, "prelude.glsl changed on disk: reloading it"), 1u) << out;
    // Every shader file of the folder (the test show has some of the
    // catalogue's), once.
    size_t files = 0;
    for (int i = 0; i < RESOURCES_NUMSHADERS; i++) {
        bool there = access(dir.file(ResourceFileName(i)).c_str(), F_OK) == 0;
        files += there ? 1 : 0;
        EXPECT_EQ(Count(out, std::string("load shadefile ") + ResourceFileName(i) + ","), there ? 1u : 0u) << out;
    }
    EXPECT_GT(files, 12u);
    EXPECT_EQ(Count(out, "Shader ID: "), files) << out;
    EXPECT_STREQ(ResourcesReloadError(), "");
}

// Without post, pre-post and transition programs the show stays visible.
class LiveLoopMissingPasses : public LiveLoop {
protected:
    void Prepare(const std::string& folder) override
    {
        ASSERT_EQ(remove((folder + "/post.glsl").c_str()), 0);
        ASSERT_EQ(remove((folder + "/blur.glsl").c_str()), 0);
        ASSERT_EQ(remove((folder + "/transition_linearwipe.glsl").c_str()), 0);
        // A scene whose shader does not build.
        ASSERT_TRUE(
            testutil::WriteFile(folder + "/fx_logo.glsl", "#version 120\nvoid main() { nonsense }\n"));
    }
};

TEST_F(LiveLoopMissingPasses, EveryPassWithoutItsProgramShowsItsInputAndASceneShowsBlack)
{
    ASSERT_EQ(shader_post, -1);
    ASSERT_EQ(shader_blur, -1);
    ASSERT_EQ(transition_linearwipe, -1);
    PlayUntil(0.1);
    EXPECT_EQ(Centre(Frame()), Colour(0));
    // Inside the wipe its missing program copies the current scene.
    PlayUntil(kInsideWipe);
    EXPECT_EQ(Centre(Frame()), Colour(0));
    // Event 1's scene did not build: black.
    PlayUntil(EventStartSeconds(1) + 0.05);
    EXPECT_EQ(Centre(Frame()), std::vector<unsigned char>({0, 0, 0, 255}));

    // The files appear: a reload gives the passes their programs, and the
    // transition follows its program.
    WriteShowFiles(dir.path());
    Press(GLFW_KEY_S);
    EXPECT_GE(shader_post, 0);
    EXPECT_EQ(demo.transitions[3].shader, transition_linearwipe);
    EXPECT_EQ(Centre(Frame()), Colour(1));
}

TEST_F(LiveLoop, TheOverlayShowsInDebugModeOnTheWindowOnly)
{
    PlayUntil(EventStartSeconds(2) + 0.05);
    Press(GLFW_KEY_TAB);
    Press(GLFW_KEY_ENTER);
    ASSERT_TRUE(showdebug && demopaused);

    ShowFrame(-1);
    // Inside the panel, the ground and some lit text; outside it, the scene.
    std::vector<unsigned char> ground = WindowPixel(16 + 2, 16 + 2);
    EXPECT_EQ(ground, std::vector<unsigned char>({0x0A, 0x0C, 0x14, 255}));
    int lit = 0;
    for (int y = 16; y < 16 + OVERLAY_HEIGHT; y += 1)
        for (int x = 16; x < 16 + 300; x += 1) {
            std::vector<unsigned char> p = WindowPixel(x, y);
            lit += p[0] + p[1] + p[2] > 300 ? 1 : 0;
        }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(WindowPixel(960, 540), Colour(2));
    EXPECT_EQ(WindowPixel(16 + OVERLAY_WIDTH + 4, 20), Colour(2));
    // The panel is uploaded again only when its text changes (the show's
    // panel carries the frame time, which moves from frame to frame).
    Overlay_Clear();
    Overlay_Text(0, 0, "SAME TEXT", 0xFFFFFF);
    Overlay_Draw(16, 16);
    int uploads = Overlay_Uploads();
    Overlay_Clear();
    Overlay_Text(0, 0, "SAME TEXT", 0xFFFFFF);
    Overlay_Draw(16, 16);
    EXPECT_EQ(Overlay_Uploads(), uploads);
    Overlay_Text(0, 1, "MORE", 0xFFFFFF);
    Overlay_Draw(16, 16);
    EXPECT_EQ(Overlay_Uploads(), uploads + 1);
    EXPECT_EQ(WindowPixel(16 + 2, 16 + 2), ground);
    // Upright: the text of the first two rows lights the panel's top, not
    // its bottom.
    int top = 0, bottom = 0;
    for (int x = 16; x < 16 + 120; x++)
        for (int dy = 0; dy < 2 * OVERLAY_CELLH; dy++) {
            std::vector<unsigned char> t = WindowPixel(x, 16 + dy);
            std::vector<unsigned char> b = WindowPixel(x, 16 + OVERLAY_HEIGHT - 1 - dy);
            top += t[0] + t[1] + t[2] > 600 ? 1 : 0;
            bottom += b[0] + b[1] + b[2] > 600 ? 1 : 0;
        }
    EXPECT_GT(top, 50);
    EXPECT_EQ(bottom, 0);

    // Rendered frames never carry it, and the show's own buffers hold no trace.
    std::vector<unsigned char> frame = Frame();
    for (int y : {20, 60, 150}) {
        size_t at = ((size_t)(SHOW_HEIGHT - 1 - y) * SHOW_WIDTH + 40) * 4;
        EXPECT_EQ(std::vector<unsigned char>(frame.begin() + (long)at, frame.begin() + (long)at + 4),
                  Colour(2));
    }
    Press(GLFW_KEY_TAB);
    ShowFrame(-1);
    EXPECT_EQ(WindowPixel(18, 18), Colour(2));
}

TEST_F(LiveLoop, DownLoopsTheCurrentEventUntilPressedAgain)
{
    PlayUntil(EventStartSeconds(2) + 0.01);
    Frame();
    ASSERT_EQ(demo.currentevent, 2);
    Press(GLFW_KEY_DOWN);  // outside debug mode: nothing
    EXPECT_FALSE(demoloop);
    Press(GLFW_KEY_TAB);
    Press(GLFW_KEY_DOWN);
    ASSERT_TRUE(demoloop);
    // Play past event 3's start: the next frame seeks back to event 2's.
    PlayUntil(EventStartSeconds(3) + 0.02);
    EXPECT_EQ(Centre(Frame()), Colour(2));
    EXPECT_EQ(demo.currentevent, 2);
    EXPECT_LT(ShowMusicFrames(), (long long)(EventStartSeconds(2) * kRate) + 4096);
    // Again and again.
    PlayUntil(EventStartSeconds(3) + 0.02);
    EXPECT_EQ(Centre(Frame()), Colour(2));
    // Right moves the loop along with the event.
    Press(GLFW_KEY_RIGHT);
    Frame();
    EXPECT_EQ(demo.currentevent, 3);
    EXPECT_EQ(demoloopevent, 3);
    Press(GLFW_KEY_DOWN);
    EXPECT_FALSE(demoloop);
    PlayUntil(EventStartSeconds(4) + 0.02);
    EXPECT_EQ(Centre(Frame()), Colour(4));
}

}  // namespace

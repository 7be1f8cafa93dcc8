// The uniform contract, texture units and targets of the four passes, and
// the scene table, read back from OpenGL.

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <math.h>

#include <functional>

#include "demo/demotiming.h"
#include "demo/passes.h"
#include "demo/resources.h"
#include "demo/scenes.h"
#include "demo/spectrum.h"
#include "tests/show/showgl.h"

using namespace showtest;

namespace {

// Declares every uniform of every pass and uses each one, so none is
// optimised away and each can be read back.
const char* const kEverything =
    "#version 120\n"
    "uniform float time; uniform int event; uniform int state; uniform float statetime;\n"
    "uniform vec3 spectrum; uniform vec3 absfft; uniform vec4 fft; uniform vec2 resolution;\n"
    "uniform sampler2D texture0, texture1, texture2, texture3, texture4;\n"
    "uniform sampler2D texture5, texture6, texture7, texture8, texture9;\n"
    "uniform int mode; uniform vec3 color; uniform float timingProgress; uniform float sintime;\n"
    "uniform float curvetime; uniform float blend; uniform float custom; uniform float value;\n"
    "varying vec2 texCoord;\n"
    "void main() {\n"
    "  vec4 t = texture2D(texture0, texCoord) + texture2D(texture1, texCoord) + texture2D(texture2, "
    "texCoord)\n"
    "         + texture2D(texture3, texCoord) + texture2D(texture4, texCoord) + texture2D(texture5, "
    "texCoord)\n"
    "         + texture2D(texture6, texCoord) + texture2D(texture7, texCoord) + texture2D(texture8, "
    "texCoord)\n"
    "         + texture2D(texture9, texCoord);\n"
    "  float s = time + float(event + state + mode) + statetime + spectrum.x + absfft.y + fft.w\n"
    "          + resolution.x + color.z + timingProgress + sintime + curvetime + blend + custom + value;\n"
    "  gl_FragColor = t * 0.0001 + vec4(s * 0.000001);\n"
    "}\n";

// Reads no uniform and no texture, so a red pixel proves that a pass drew with this program,
// whatever its inputs were.
const char* const kSolidRed = "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
// Colour shows position: red grows with x and green with y, from about 0 at the bottom left to
// about 255 at the top right. A flip or a partly covered target therefore changes the corner
// pixels.
const char* const kGradient =
    "#version 120\nvarying vec2 texCoord;\nvoid main() { gl_FragColor = vec4(texCoord, 0.0, 1.0); }\n";
// Reads only texture0, the unit on which the passes put their input frame buffer.
const char* const kCopy = "#version 120\nuniform sampler2D texture0;\nvarying vec2 texCoord;\n"
                          "void main() { gl_FragColor = texture2D(texture0, texCoord); }\n";

// Names grouped by setter type, because MarkAll needs a different call for floats, ints and
// samplers.
const char* const kFloatNames[] = {"time",      "statetime", "timingProgress", "sintime",
                                   "curvetime", "blend",     "custom",         "value"};
const char* const kIntNames[] = {"event", "state", "mode"};
const char* const kSamplerNames[] = {"texture0", "texture1", "texture2", "texture3", "texture4",
                                     "texture5", "texture6", "texture7", "texture8", "texture9"};
// Samplers only take unit numbers: the sentinel is a unit no pass uses.
const int kSamplerMark = 15;

// Ten seconds, so the passes that run on wall time must report 10 * 0.6 = 6 in their time uniform.
double fixed_clock()
{
    return 10.0;
}

// The programs, frame buffers and textures are static because googletest builds a new fixture
// object for each test, and these have to outlive it. Uniform values and texture bindings outlive
// it too, so SetUp marks them afresh.
class PassesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test makes GL calls
        // without a context. TearDown still runs.
        ASSERT_TRUE(OpenContext()) << "no display";
        // Only the first test builds the GL objects. Later ones find a handle of 0 or more and
        // reuse them.
        if (shader < 0) {
            shader = GFX_InitShader(vv_default, (char*)kEverything);
            red = GFX_InitShader(vv_default, (char*)kSolidRed);
            gradient = GFX_InitShader(vv_default, (char*)kGradient);
            copy = GFX_InitShader(vv_default, (char*)kCopy);
            // Every target has the size that the tests expect in the resolution uniform.
            for (int i = 0; i < 4; i++)
                fb[i] = GFX_CreateFrameBuffer(1920, 1080, 0);
            for (int i = 0; i < 10; i++)
                tex[i] = NewTexture();
            marker = NewTexture();
        }
        ASSERT_GE(shader, 0);
        // Must come before any pass runs, or the exact comparisons of time would depend on when
        // the test ran.
        passes_setclock(fixed_clock);
        MarkAll();
        // Drops the events, transitions and indices left by the previous test. Globals outside
        // demo, such as the fft levels and the scene programs, are not reset here.
        demo = s_demo();
    }
    // A null clock puts the passes back on GLFW's time.
    void TearDown() override { passes_setclock(nullptr); }

    // Puts sentinels in every uniform and the marker texture on every unit,
    // so that whatever a pass did not set shows.
    void MarkAll()
    {
        // -777 is exact as a float, so an untouched uniform can be compared with EXPECT_EQ.
        for (const char* n : kFloatNames)
            GFX_SetShaderUniform1f(shader, (char*)n, -777.0f);
        for (const char* n : kIntNames)
            GFX_SetShaderUniform1i(shader, (char*)n, -777);
        for (const char* n : kSamplerNames)
            GFX_SetShaderUniform1i(shader, (char*)n, kSamplerMark);
        GFX_SetShaderUniform2f(shader, (char*)"resolution", -777.0f, -777.0f);
        GFX_SetShaderUniform3f(shader, (char*)"color", -777.0f, -777.0f, -777.0f);
        // The pass under test starts with no program current, the same state ExpectClean wants
        // back afterwards.
        GFX_UnbindShader();
        // Counts down so that unit 0 is bound last, in line with the active unit ExpectClean looks
        // for.
        for (int unit = 15; unit >= 0; unit--)
            GFX_BindTextureChannel(marker, unit);
    }

    // What each pass must leave behind: unit 0 active and no program current, so that later GL
    // code does not inherit the pass's state. Call it after the pass and before anything else
    // binds a texture or program.
    void ExpectClean()
    {
        EXPECT_EQ(ActiveUnit(), GL_TEXTURE0);
        EXPECT_EQ(CurrentProgram(), 0);
    }

    static int shader, red, gradient, copy;
    static int fb[4];
    static GLuint tex[10];
    static GLuint marker;
};

// -1 means not built yet, which is what SetUp tests for. 0 would not do, since it counts as a
// valid handle.
int PassesTest::shader = -1;
int PassesTest::red = -1;
int PassesTest::gradient = -1;
int PassesTest::copy = -1;
int PassesTest::fb[4];
GLuint PassesTest::tex[10];
GLuint PassesTest::marker;

// Events 3 and 4 differ in start, state and statetime, so each uniform shows which event it was
// read from. Track 1 takes state and statetime from the next event, but keeps the time and number
// of the current one.
TEST_F(PassesTest, ScenePassUniformsFollowTrackZeroExceptStateOfTrackOne)
{
    // With event 3 starting at 40, time is 99960 / 44100 = 2.26667. Had track 1 used the start of
    // event 4, it would be 99910 / 44100 = 2.26553, which the exact comparison tells apart.
    demo.position = 100000;
    demo.currentevent = 3;
    demo.nextevent = 4;
    demo.events[3].start = 40;
    demo.events[3].state = 2;
    demo.events[3].statetime = 5.5f;
    demo.events[4].start = 90;
    demo.events[4].state = 0;
    demo.events[4].statetime = -8.0f;
    fft_low = 1.5f;
    fft_middle = 2.5f;
    fft_middle2 = 3.5f;
    fft_high = 4.5f;
    absfft_low = 10.25f;
    absfft_middle = 20.25f;
    absfft_high = 30.25f;

    // The stored statetime is scaled by 0.1 in double and then narrowed: 5.5 becomes 0.55 and -8
    // becomes -0.8. The expected values are computed the same way so that they match to the last
    // bit. Track 2 repeats track 0, which shows that only track 1 is special.
    struct Case {
        int track;
        int state;
        float statetime;
    } cases[] = {{0, 2, (float)(5.5f * 0.1)}, {1, 0, (float)(-8.0f * 0.1)}, {2, 2, (float)(5.5f * 0.1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        MarkAll();
        // ExecuteShader takes no target; it draws into whichever frame buffer is selected.
        GFX_SetFrameBuffer(fb[0]);
        s_bitmap b[10];
        for (int i = 0; i < 10; i++)
            b[i] = BitmapOf(tex[i]);
        ExecuteShader(shader, c.track, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]);
        // Always track 0's start, as stored, over the play position.
        EXPECT_EQ(UniformF(shader, "time"), (float)((100000 - 40) / 44100.0));
        EXPECT_EQ(UniformI(shader, "event"), 3);
        EXPECT_EQ(UniformI(shader, "state"), c.state);
        EXPECT_EQ(UniformF(shader, "statetime"), c.statetime);
        // spectrum carries low, middle and high and leaves out fft_middle2. Only the four-part fft
        // uniform has that level, as its third component.
        float spectrum[3] = {UniformF(shader, "spectrum", 0), UniformF(shader, "spectrum", 1),
                             UniformF(shader, "spectrum", 2)};
        EXPECT_EQ(spectrum[0], 1.5f);
        EXPECT_EQ(spectrum[1], 2.5f);
        EXPECT_EQ(spectrum[2], 4.5f);
        EXPECT_EQ(UniformF(shader, "absfft", 0), 10.25f);
        EXPECT_EQ(UniformF(shader, "absfft", 1), 20.25f);
        EXPECT_EQ(UniformF(shader, "absfft", 2), 30.25f);
        const float fft[4] = {1.5f, 2.5f, 3.5f, 4.5f};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(UniformF(shader, "fft", i), fft[i]);
        EXPECT_EQ(UniformF(shader, "resolution", 0), 1920.0f);
        EXPECT_EQ(UniformF(shader, "resolution", 1), 1080.0f);
        // Two separate things must agree: the sampler uniform names the unit, and the picture is
        // bound to that same unit.
        for (int unit = 0; unit < 10; unit++) {
            char name[16];
            snprintf(name, sizeof name, "texture%d", unit);
            EXPECT_EQ(UniformI(shader, name), unit);
            EXPECT_EQ(BoundTexture(unit), tex[unit]) << "unit " << unit;
        }
        // The first unit past the ten pictures still holds the marker, so the pass did not bind
        // there.
        EXPECT_EQ(BoundTexture(10), marker);
        // Not part of the scene pass.
        EXPECT_EQ(UniformI(shader, "mode"), -777);
        ExpectClean();
    }
}

// The progress p arrives unchanged as timingProgress and curvetime, while sintime and blend are
// two different easings of it. Only blend depends on smoothwidth.
TEST_F(PassesTest, TransitionPassBlendAndSintimeOverProgress)
{
    // blend is a smoothstep over a window of the given width centred on 0.5. For p = 0.25 and
    // width 0.9 the window is 0.05 to 0.95, t = 0.2 / 0.9 = 0.2222, and t * t * (3 - 2t) = 0.1262.
    // Width 1 gives 0.15625. At 0.04 and 0.96 p lies outside the narrower window, so blend is
    // clamped to 0 and 1. sintime follows (1 - cos(pi * p)) / 2 closely.
    struct Case {
        float p;
        float width;
        double sintime;
        double blend;
    } cases[] = {
        {0.0f, 0.9f, 0.0, 0.0},         {0.25f, 0.9f, 0.14644442, 0.1262},
        {0.5f, 0.9f, 0.49999383, 0.5},  {1.0f, 0.9f, 1.0, 1.0},
        {0.0f, 1.0f, 0.0, 0.0},         {0.25f, 1.0f, 0.14644442, 0.15625},
        {0.5f, 1.0f, 0.49999383, 0.5},  {1.0f, 1.0f, 1.0, 1.0},
        {0.04f, 0.9f, 0.00394259, 0.0}, {0.96f, 0.9f, 0.99605584, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "p=" << c.p << " width=" << c.width);
        MarkAll();
        // Slot 5 rather than 0 shows that the pass follows currenttransition.
        demo.currenttransition = 5;
        demo.transitions[5].shader = shader;
        demo.transitions[5].mode = 1;
        demo.transitions[5].smoothwidth = c.width;
        demo.transitions[5].custom = -85.0f;
        // demo.blend holds the raw progress. The uniform of the same name receives the eased
        // value.
        demo.blend = c.p;
        GFX_SetFrameBuffer(fb[2]);
        ExecuteTransition(fb[0], fb[1], BitmapOf(tex[2]));
        EXPECT_EQ(UniformF(shader, "timingProgress"), c.p);
        EXPECT_EQ(UniformF(shader, "curvetime"), c.p);
        // The tolerance is tight on purpose: at p = 0.5 the expected value is 0.49999383, and an
        // exact 0.5 would be off by 6e-6 and fail.
        EXPECT_NEAR(UniformF(shader, "sintime"), c.sintime, 2e-6);
        EXPECT_NEAR(UniformF(shader, "blend"), c.blend, 1e-4);
        EXPECT_EQ(UniformI(shader, "mode"), 1);
        EXPECT_EQ(UniformF(shader, "custom"), -85.0f);
        EXPECT_EQ(UniformF(shader, "color", 0), 1.0f);
        EXPECT_EQ(UniformF(shader, "color", 2), 1.0f);
        EXPECT_EQ(UniformF(shader, "resolution", 0), 1920.0f);
        // Time comes from the wall clock here, not from demo.position as in the scene pass.
        EXPECT_EQ(UniformF(shader, "time"), (float)(10.0 * (double)0.6f));
        for (int unit = 0; unit < 4; unit++) {
            char name[16];
            snprintf(name, sizeof name, "texture%d", unit);
            EXPECT_EQ(UniformI(shader, name), unit);
        }
        EXPECT_EQ(UniformI(shader, "texture4"), kSamplerMark);
        EXPECT_EQ(BoundTexture(0), GFX_framebufferdata[fb[0]].texture);
        EXPECT_EQ(BoundTexture(1), GFX_framebufferdata[fb[1]].texture);
        EXPECT_EQ(BoundTexture(2), tex[2]);
        EXPECT_EQ(BoundTexture(3), marker) << "unit 3 is named but not bound by the transition";
        ExpectClean();
    }
}

// Both passes take an input frame buffer, four pictures and a value. Post also sets mode and the
// state of the current event; for pre-post those two must still hold the sentinel.
TEST_F(PassesTest, PrePostAndPostPassUniformsAndUnits)
{
    demo.currentevent = 7;
    demo.events[7].state = 3;
    for (int post = 0; post < 2; post++) {
        SCOPED_TRACE(post ? "post" : "pre-post");
        MarkAll();
        // The target differs from the input fb[2], because sampling a texture while drawing into
        // it is undefined in OpenGL.
        GFX_SetFrameBuffer(fb[3]);
        if (post)
            ExecutePost(fb[2], shader, BitmapOf(tex[1]), BitmapOf(tex[2]), BitmapOf(tex[3]), BitmapOf(tex[4]),
                        4, 0.5f);
        else
            ExecutePrePost(fb[2], shader, BitmapOf(tex[1]), BitmapOf(tex[2]), BitmapOf(tex[3]),
                           BitmapOf(tex[4]), 0.25f);
        EXPECT_EQ(UniformF(shader, "resolution", 1), 1080.0f);
        EXPECT_EQ(UniformF(shader, "time"), (float)(10.0 * (double)0.6f));
        EXPECT_EQ(UniformF(shader, "value"), post ? 0.5f : 0.25f);
        EXPECT_EQ(UniformI(shader, "mode"), post ? 4 : -777);
        EXPECT_EQ(UniformI(shader, "state"), post ? 3 : -777);
        for (int unit = 0; unit <= 4; unit++) {
            char name[16];
            snprintf(name, sizeof name, "texture%d", unit);
            EXPECT_EQ(UniformI(shader, name), unit);
        }
        EXPECT_EQ(UniformI(shader, "texture5"), kSamplerMark);
        EXPECT_EQ(BoundTexture(0), GFX_framebufferdata[fb[2]].texture);
        for (int unit = 1; unit <= 4; unit++)
            EXPECT_EQ(BoundTexture(unit), tex[unit]);
        EXPECT_EQ(BoundTexture(5), marker);
        ExpectClean();
    }
}

// Each pass makes its program current once and goes back to none; the
// names it sets are looked up on its first run only.
TEST_F(PassesTest, EachPassBindsItsProgramOnceAndLooksEachNameUpOnce)
{
    // Different indices for the current and the next event, both inside the table.
    demo.currentevent = 1;
    demo.nextevent = 2;
    s_bitmap b[10];
    for (int i = 0; i < 10; i++)
        b[i] = BitmapOf(tex[i]);
    // Hides the different signatures behind one call that takes a program handle. The lambdas
    // capture b by reference, so b has to outlive the loop below.
    struct Case {
        const char* pass;
        std::function<void(int)> run;
    } cases[] = {
        {"scene",
         [&](int h) { ExecuteShader(h, 0, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]); }},
        {"transition",
         [&](int h) {
             // The transition has no program argument; it reads the handle from the current
             // transition's slot.
             demo.transitions[demo.currenttransition].shader = h;
             ExecuteTransition(fb[0], fb[1], b[2]);
         }},
        {"pre-post", [&](int h) { ExecutePrePost(fb[2], h, b[1], b[2], b[3], b[4], 0.25f); }},
        {"post", [&](int h) { ExecutePost(fb[2], h, b[1], b[2], b[3], b[4], 2, 0.5f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass);
        // A program no test has set anything on yet.
        int h = GFX_InitShader(vv_default, (char*)kEverything);
        ASSERT_GE(h, 0);
        GFX_SetFrameBuffer(fb[3]);
        for (int run = 0; run < 2; run++) {
            SCOPED_TRACE(run == 0 ? "first run" : "second run");
            // Both counters keep running across tests, so only the difference around the call
            // means anything.
            int binds = GFX_ProgramBinds();
            int lookups = GFX_UniformLookups();
            c.run(h);
            EXPECT_EQ(GFX_ProgramBinds() - binds, 2) << "the pass's program, then none";
            if (run == 0)
                EXPECT_GT(GFX_UniformLookups() - lookups, 0);
            else
                EXPECT_EQ(GFX_UniformLookups() - lookups, 0);
            ExpectClean();
        }
        GFX_DeleteShader(h);
    }
}

// The value has to lie between two readings of GLFW's clock taken around the pass. The margin of
// 1e-4 absorbs the rounding to float.
TEST_F(PassesTest, WallClockTimeFollowsGlfwUnlessReplaced)
{
    passes_setclock(nullptr);
    // The pass reads slot 0 because SetUp has just renewed demo and currenttransition has not been
    // set since.
    demo.transitions[0].shader = shader;
    GFX_SetFrameBuffer(fb[2]);
    double before = glfwGetTime() * 0.6;
    ExecuteTransition(fb[0], fb[1], bmp_none);
    double after = glfwGetTime() * 0.6;
    float t = UniformF(shader, "time");
    EXPECT_GE(t, (float)before - 1e-4f);
    EXPECT_LE(t, (float)after + 1e-4f);
}

TEST_F(PassesTest, PassCoversTargetUprightAndWithoutItsProgramCopiesItsInput)
{
    // A picture whose first row is bottom-left black and whose top-right is
    // red and green: copied through a pass it must stay the same way up.
    GFX_SetFrameBuffer(fb[0]);
    // The gradient ignores its input, so fb[1] is named here only as a buffer other than the
    // target.
    ExecutePrePost(fb[1], gradient, bmp_none, bmp_none, bmp_none, bmp_none, 0);
    GFX_SetFrameBuffer(fb[1]);
    ExecutePrePost(fb[0], copy, bmp_none, bmp_none, bmp_none, bmp_none, 0);
    unsigned char low[4], high[4];
    ReadPixel(fb[1], 0, 0, low);
    ReadPixel(fb[1], 1919, 1079, high);
    // At the first pixel's centre red is 0.5 / 1920 * 255, about 0.07, and at the last about
    // 254.9. A copy turned upside down would have green near 255 here and near 0 at the top.
    EXPECT_LT(low[0], 2);
    EXPECT_LT(low[1], 2);
    EXPECT_GT(high[0], 253);
    EXPECT_GT(high[1], 253);

    // Without a usable program (none named, or one that did not build) a
    // scene pass draws black and the other passes copy their input on unit 0.
    int broken = GFX_InitShader(vv_default, "#version 120\nvoid main() { nonsense }\n");
    // A failed build still returns a handle of 0 or more, so a check for negative handles does not
    // catch it. GFX_ShaderUsable does.
    ASSERT_GE(broken, 0);
    ASSERT_FALSE(GFX_ShaderUsable(broken));
    unsigned char input[4];
    // The gradient at this point is about (93, 71, 0), unlike both the red fill and black, so a
    // copy cannot be mistaken for either. fb[0] is only read from here on, which keeps this sample
    // valid.
    ReadPixel(fb[0], 700, 300, input);
    const int unusable[] = {-1, broken, GFX_numshaders, 127, 100000};
    for (int h : unusable) {
        SCOPED_TRACE(h);
        s_bitmap n = bmp_none;
        unsigned char px[4];
        GFX_SetFrameBuffer(fb[2]);
        // Fills the target with red first, so black afterwards must have been drawn by the scene
        // pass.
        ExecutePrePost(fb[0], red, n, n, n, n, 0);
        ExecuteShader(h, 0, n, n, n, n, n, n, n, n, n, n);
        ReadPixel(fb[2], 700, 300, px);
        EXPECT_EQ(px[0], 0);
        EXPECT_EQ(px[1], 0);
        EXPECT_EQ(px[2], 0);
        EXPECT_EQ(CurrentProgram(), 0);

        demo.transitions[0].shader = h;
        // Lambdas without captures convert to plain function pointers. They can still use fb
        // because it is a static member.
        void (*const copies[3])(int) = {
            [](int s) { ExecutePrePost(fb[0], s, bmp_none, bmp_none, bmp_none, bmp_none, 0); },
            [](int s) { ExecutePost(fb[0], s, bmp_none, bmp_none, bmp_none, bmp_none, 0, 0); },
            [](int s) {
                (void)s;
                // Uses the handle placed in transitions[0] above, which is why the argument goes
                // unused.
                ExecuteTransition(fb[0], fb[1], bmp_none);
            },
        };
        for (auto pass : copies) {
            GFX_SetFrameBuffer(fb[2]);
            // The red fill again, so a pass that drew nothing would leave red and fail the
            // comparison.
            ExecutePrePost(fb[0], red, n, n, n, n, 0);
            GFX_SetFrameBuffer(fb[2]);
            pass(h);
            ReadPixel(fb[2], 700, 300, px);
            for (int c = 0; c < 4; c++)
                EXPECT_EQ(px[c], input[c]) << c;
            EXPECT_EQ(CurrentProgram(), 0);
        }
    }
}

// The benchmark's floor: the same passes with one program in place of each
// pass's own. Units and uniforms still go where the pass sends them, and -1 (or a handle that names no
// program) gives every pass its own program back.
TEST_F(PassesTest, ProgramInPlaceOfEachPassesOwnKeepsTheirUnitsAndUniforms)
{
    s_bitmap n = bmp_none;
    passes_setprogram(red);
    MarkAll();
    GFX_SetFrameBuffer(fb[2]);
    ExecutePrePost(fb[0], shader, BitmapOf(tex[1]), n, n, n, 0.25f);
    unsigned char px[4];
    ReadPixel(fb[2], 960, 540, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(UniformF(shader, "value"), 0.25f);
    EXPECT_EQ(BoundTexture(1), tex[1]);
    ExpectClean();

    // A pass whose program is missing draws with the floor's program too.
    GFX_SetFrameBuffer(fb[1]);
    ExecutePrePost(fb[0], gradient, n, n, n, n, 0);
    ExecutePrePost(fb[0], -1, n, n, n, n, 0);
    // Green decides at this corner: the gradient would give about 255 for both red and green, the
    // solid program 255 and 0.
    ReadPixel(fb[1], 1919, 1079, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);

    const int back[] = {-1, 100000};
    for (int h : back) {
        SCOPED_TRACE(h);
        // Sets the replacement again before each handle, so each has something to undo. TearDown
        // resets only the clock, so this loop also leaves the following tests with no replacement.
        passes_setprogram(red);
        passes_setprogram(h);
        GFX_SetFrameBuffer(fb[1]);
        ExecutePrePost(fb[0], gradient, n, n, n, n, 0);
        ReadPixel(fb[1], 1919, 1079, px);
        EXPECT_GT(px[0], 253);
        EXPECT_GT(px[1], 253);
    }
}

TEST_F(PassesTest, SceneTableRowsReachTheirUnits)
{
    // Every scene of the catalogue, as the next event: its program draws
    // with its pictures on units 0, 1, ... in the catalogue's order, and
    // nothing on the units after them (a picture may fill two units).
    struct Case {
        // Points at the global that holds the scene's program, so the test can lend it shader for
        // one draw and set it to 0 afterwards.
        int* global;
        // Slots a scene does not fill are null, because aggregate initialisation zeroes the rest
        // of the array.
        s_bitmap* units[CATALOGUE_MAXUNITS];
    };
// Turns each catalogue row into a Case. The scene's name is dropped, so a row is matched to its
// event only by its position.
#define SCENE_CASE(name, program, ...) {&program, {__VA_ARGS__}},
    const Case cases[] = {CATALOGUE_SCENES(SCENE_CASE)};
#undef SCENE_CASE
    // Fatal, because the loop indexes cases by event and would run past the end if the table were
    // shorter.
    ASSERT_EQ((int)(sizeof cases / sizeof cases[0]), SCENES_NUMSCENES);
    for (int event = 0; event < SCENES_NUMSCENES; event++) {
        const Case& c = cases[event];
        SCOPED_TRACE(event);
        EXPECT_EQ(SceneShader(event), c.global);
        GLuint names[10] = {};
        for (int i = 0; i < 10; i++) {
            // Pictures without a texture get one, so that a filled unit cannot be confused with an
            // empty one. A picture that already has a texture keeps it, including one given by an
            // earlier row.
            if (c.units[i] != nullptr && c.units[i]->textureid == 0)
                c.units[i]->textureid = NewTexture();
            names[i] = c.units[i] != nullptr ? c.units[i]->textureid : 0;
        }
        // The marker makes the expected 0 on spare units meaningful: the pass must unbind them,
        // not just leave them alone.
        MarkAll();
        *c.global = shader;
        demo.currentevent = 0;
        demo.nextevent = event;
        // Track 1 draws the next event, here the scene under test, while the current event stays
        // 0.
        DoEffect(fb[1], 1);
        // DoEffect selects its own target and leaves it selected.
        EXPECT_EQ(GFX_FrameBuffer, &GFX_framebuffers[fb[1]]);
        for (int unit = 0; unit < 10; unit++)
            EXPECT_EQ(BoundTexture(unit), names[unit]) << "unit " << unit;
        // Reads the current event even on track 1. As the uniform held -777 before, this also
        // shows that the scene's program was run.
        EXPECT_EQ(UniformI(shader, "event"), 0);
        *c.global = 0;
    }
}

// An event number outside the table must still switch the target, but draw nothing into it. The
// red painted beforehand has to survive.
TEST_F(PassesTest, EventWithoutSceneSelectsTargetAndKeepsItsPicture)
{
    GFX_SetFrameBuffer(fb[1]);
    ExecutePrePost(fb[0], red, bmp_none, bmp_none, bmp_none, bmp_none, 0);
    // Gives one scene a working program. If an index wrongly led to it, red at pixel 10 would fall
    // to 10.5 / 1920 * 255, about 1.
    shader_fx_clogg = gradient;
    // Covers the first number past the table, the one after it, a much larger one and a negative
    // one.
    for (int index : {(int)SCENES_NUMSCENES, SCENES_NUMSCENES + 1, 255, -1}) {
        SCOPED_TRACE(index);
        // Starts from another frame buffer, so the check on GFX_FrameBuffer fails unless DoEffect
        // really selects fb[1].
        GFX_SetFrameBuffer(fb[3]);
        demo.currentevent = index;
        DoEffect(fb[1], 0);
        EXPECT_EQ(GFX_FrameBuffer, &GFX_framebuffers[fb[1]]);
        unsigned char px[4];
        ReadPixel(fb[1], 10, 10, px);
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[1], 0);
    }
    // SetUp does not reset the scene programs, so the borrowed one is given back here.
    shader_fx_clogg = 0;
}

}  // namespace

// Loading and reloading the catalogue's programs and pictures from a folder.

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "core/corefile/corefile.h"
#include "demo/resources.h"
#include "demo/scenes.h"
#include "tests/show/showgl.h"
#include "tests/show/testimage.h"
#include "tests/testutil.h"

using namespace showtest;

namespace {

// Expands the catalogue's macros into tables and holds them against the resource names, the scene
// table and the shader folder in the sources, then loads programs and pictures for real from a
// temporary folder. The list tests need no display. The fixture's tests open a context, write a
// tiny file for each listed name and mount the folder, after which LoadShaders and LoadResources
// fill the globals that the tests read back through OpenGL. Those globals and the program table
// belong to the whole process and are not reset between tests, so the tests that count handles
// depend on what was loaded before them.
struct ShaderRow {
    const char* file;
    int* global;
};

// The catalogue's load order: handles are given out in it.
#define SHADER_ROW(file, global) {file, &global},
// Each row holds the address of the handle's global, not its value, so a test that walks the table
// after a load or reload reads the current handle.
const ShaderRow kShaders[] = {CATALOGUE_SHADERS(SHADER_ROW)};
#undef SHADER_ROW

// The variadic tail swallows the rest of a picture's entry, so only its file name reaches the
// table.
#define PICTURE_NAME(file, ...) file,
const char* const kPictures[] = {CATALOGUE_PICTURES(PICTURE_NAME)};
#undef PICTURE_NAME

// The smallest fragment shader that draws something. Its strlen is also the size expected in the
// loader's output, so the text can change without touching the tests.
const char* const kShaderText = "#version 120\nvoid main() { gl_FragColor = vec4(0.5); }\n";

bool EndsWith(const std::string& s, const std::string& tail)
{
    // The length test must come first: the sizes are unsigned, so a string shorter than the tail
    // would wrap the subtraction and make compare throw. For "dot.png" and ".png" the comparison
    // starts at 7 - 4 = 3.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------- the lists agree (no display)

TEST(CatalogueLists, CountsAndFileNamesComeFromTheLists)
{
    EXPECT_EQ(sizeof kShaders / sizeof kShaders[0], (size_t)RESOURCES_NUMSHADERS);
    EXPECT_EQ(sizeof kPictures / sizeof kPictures[0], (size_t)RESOURCES_NUMBITMAPS);
    // The file names run through the shaders, then the pictures.
    std::set<std::string> names;
    for (int i = 0; i < RESOURCES_NUMSHADERS + RESOURCES_NUMBITMAPS; i++) {
        const char* name = ResourceFileName(i);
        // Has to stop the test, because a null name would next be turned into a std::string.
        ASSERT_NE(name, nullptr) << i;
        const char* listed =
            i < RESOURCES_NUMSHADERS ? kShaders[i].file : kPictures[i - RESOURCES_NUMSHADERS];
        EXPECT_STREQ(name, listed);
        EXPECT_TRUE(EndsWith(name, i < RESOURCES_NUMSHADERS ? ".glsl" : ".png")) << name;
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(name).second) << name << " twice in the catalogue";
    }
    // Then the shaders' prelude, the last file the loader reads.
    EXPECT_EQ(RESOURCES_NUMFILES, RESOURCES_NUMSHADERS + RESOURCES_NUMBITMAPS + 1);
    ASSERT_NE(ResourceFileName(RESOURCES_NUMFILES - 1), nullptr);
    EXPECT_STREQ(ResourceFileName(RESOURCES_NUMFILES - 1), "prelude.glsl");
    EXPECT_TRUE(testutil::FileExists(testutil::SourceDir() + "/data/shaders/prelude.glsl"));
    // One past the last file and one before the first both give null, so a caller can walk the
    // names until null.
    EXPECT_EQ(ResourceFileName(RESOURCES_NUMFILES), nullptr);
    EXPECT_EQ(ResourceFileName(-1), nullptr);
    // Every shader file of the catalogue is in the sources.
    for (const ShaderRow& r : kShaders)
        EXPECT_TRUE(testutil::FileExists(testutil::SourceDir() + "/data/shaders/" + r.file)) << r.file;
}

TEST(CatalogueLists, ScenesDrawWithCatalogueProgramsAndPictures)
{
    // The end marker follows the last scene.
    EXPECT_STREQ(SceneName(SCENES_NUMSCENES), "end");
    EXPECT_STREQ(SceneName(SCENES_NUMSCENES + 1), "-");
    EXPECT_EQ(SceneShader(SCENES_NUMSCENES), nullptr);
    EXPECT_EQ(SceneUnits(SCENES_NUMSCENES), 0);

#define PICTURE_GLOBAL(file, global, ...) &global,
    // Pictures are compared by the address of their globals, so nothing has to be loaded for this
    // test.
    const s_bitmap* const pictures[] = {CATALOGUE_PICTURES(PICTURE_GLOBAL)};
#undef PICTURE_GLOBAL
#define SCENE_PICTURES(name, program, ...) {__VA_ARGS__},
    // A scene that lists fewer pictures than CATALOGUE_MAXUNITS leaves the rest of its row null.
    // With two pictures, units 2 and up are null, which the unit loop below checks.
    const s_bitmap* const units[][CATALOGUE_MAXUNITS] = {CATALOGUE_SCENES(SCENE_PICTURES)};
#undef SCENE_PICTURES
    std::set<std::string> scene_names;
    std::set<const int*> programs;
    for (int k = 0; k < SCENES_NUMSCENES; k++) {
        SCOPED_TRACE(testing::Message() << "scene " << k << " " << SceneName(k));
        ASSERT_NE(SceneName(k), nullptr);
        EXPECT_GT(strlen(SceneName(k)), 0u);
        EXPECT_TRUE(scene_names.insert(SceneName(k)).second) << "name used twice";
        // Its program is a catalogue shader's, and no other scene's.
        const int* program = SceneShader(k);
        // The search compares addresses of handle globals, since handle values mean nothing before
        // a load. -1 stays when no row matches, and the assertion after the loop keeps it from
        // being used as an index.
        int found = -1;
        for (size_t i = 0; i < sizeof kShaders / sizeof kShaders[0]; i++)
            if (kShaders[i].global == program)
                found = (int)i;
        ASSERT_GE(found, 0) << "draws with a program that is not in the catalogue";
        EXPECT_TRUE(EndsWith(kShaders[found].file, ".glsl")) << kShaders[found].file;
        EXPECT_TRUE(programs.insert(program).second) << kShaders[found].file << " draws two scenes";
        // Its pictures are catalogue pictures, on units 0..n-1 and no gaps.
        EXPECT_GE(SceneUnits(k), 1);
        for (int u = 0; u < CATALOGUE_MAXUNITS; u++) {
            if (u >= SceneUnits(k)) {
                EXPECT_EQ(units[k][u], nullptr) << "unit " << u << " after the scene's last";
                continue;
            }
            // No entry of pictures is null, so a gap inside the scene's units fails here as surely
            // as an unlisted picture does.
            EXPECT_NE(std::find(std::begin(pictures), std::end(pictures), units[k][u]), std::end(pictures))
                << "unit " << u;
        }
    }
    // Every scene file in the sources is some scene's program: a scene
    // shader left out of the lists would never be drawn.
    std::set<std::string> scene_files;
    for (const ShaderRow& r : kShaders)
        if (programs.count(r.global))
            scene_files.insert(r.file);
    for (const auto& e : std::filesystem::directory_iterator(testutil::SourceDir() + "/data/shaders")) {
        std::string file = e.path().filename().string();
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (file.rfind("fx_", 0) == 0 && EndsWith(file, ".glsl")) {
            EXPECT_TRUE(scene_files.count(file)) << file << " is no scene's program";
        }
    }
}

class CatalogueTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs. The folder is filled
    // before it is mounted; tests then delete or overwrite files in it and expect the next load to
    // see the change.
    void SetUp() override
    {
        ASSERT_TRUE(OpenContext()) << "no display";
        for (const ShaderRow& r : kShaders)
            ASSERT_TRUE(testutil::WriteFile(dir.file(r.file), std::string(kShaderText)));
        for (const char* p : kPictures)
            ASSERT_TRUE(testutil::WriteFile(dir.file(p), SmallPng(10, 20, 30)));
        ASSERT_EQ(corefile_mountimage(dir.path().c_str(), 2), 1);
    }
    // Runs before the member dir is destroyed, so the mount is closed while its folder still
    // exists.
    void TearDown() override { corefile_closeimage(); }

    testutil::TempDir dir;
};

// Leaves the picture's texture bound to the active unit, so a call placed before a load changes
// which texture that load finds bound.
GLint Wrap(const s_bitmap& b, GLenum axis)
{
    glBindTexture(GL_TEXTURE_2D, b.textureid);
    GLint mode = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, axis, &mode);
    return mode;
}

TEST_F(CatalogueTest, ShadersGetHandlesInCatalogueOrderAndReloadsReplaceThem)
{
    // The handles are compared with 0, 1, 2 and so on, which holds only if nothing in this process
    // has added a program yet.
    ASSERT_EQ(GFX_numshaders, 0) << "this test needs a fresh program table";
    // The catalogue's order is the handles' order.
    ASSERT_EQ(sizeof kShaders / sizeof kShaders[0], (size_t)RESOURCES_NUMSHADERS);
    testing::internal::CaptureStdout();
    LoadShaders();
    std::string out = testing::internal::GetCapturedStdout();
    size_t at = 0;
    for (size_t i = 0; i < sizeof kShaders / sizeof kShaders[0]; i++) {
        EXPECT_EQ(*kShaders[i].global, (int)i) << kShaders[i].file;
        std::string line = std::string("load shadefile ") + kShaders[i].file +
                           ", size: " + std::to_string(strlen(kShaderText)) +
                           "\nShader ID: " + std::to_string(i) + "\n";
        // Each search starts behind the previous match, so a line printed too early is not found.
        // After a miss the position stays put and the later files are still checked.
        size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line;
        if (found != std::string::npos)
            at = found + line.size();
    }

    // A reload builds each file into the record its global names: the
    // handles stay, the table does not grow, the old objects are deleted.
    GLuint first_post = GFX_shader[0].program;
    // Repeating makes a leak plain: if reloads added records, the table would end at eleven times
    // the catalogue's size.
    for (int i = 0; i < 10; i++)
        LoadShaders();
    for (size_t i = 0; i < sizeof kShaders / sizeof kShaders[0]; i++)
        EXPECT_EQ(*kShaders[i].global, (int)i) << kShaders[i].file;
    EXPECT_EQ(GFX_numshaders, RESOURCES_NUMSHADERS);
    EXPECT_FALSE(glIsProgram(first_post));
    EXPECT_NE(GFX_shader[shader_post].program, first_post);
    EXPECT_TRUE(glIsProgram(GFX_shader[shader_post].program));
    EXPECT_TRUE(GFX_ShaderUsable(shader_post));
}

TEST_F(CatalogueTest, MissingShaderFileGivesMinusOneSilently)
{
    ASSERT_EQ(remove(dir.file("fx_cd.glsl").c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadShader("fx_cd.glsl"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Taken after the failed LoadShader, so the sum below also assumes that the catalogue's
    // globals hold no handles yet: reloading would reuse their records and the table would not
    // grow. From an empty table, ten listed shaders with one missing would give 9.
    int before = GFX_numshaders;
    LoadShaders();
    EXPECT_EQ(shader_fx_cd, -1);
    EXPECT_EQ(GFX_numshaders, before + RESOURCES_NUMSHADERS - 1);
    EXPECT_EQ(shader_fx_greetings, shader_fx_credits + 1) << "the missing file takes no handle";
}

TEST_F(CatalogueTest, PicturesGetTheirWrapModes)
{
    LoadResources();
    struct Case {
        const char* name;
        const s_bitmap* bitmap;
        GLint s, t;
    } cases[] = {
        {"dot", &bmp_dot, GL_CLAMP_TO_BORDER, GL_REPEAT},
        {"spacebg", &bmp_spacebg, GL_CLAMP_TO_BORDER, GL_REPEAT},
        {"flare", &bmp_flare, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"clock", &bmp_clock, GL_REPEAT, GL_REPEAT},
        {"mvt", &bmp_mvt, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},
        {"introbg", &bmp_introbg, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT},
        {"wave1", &bmp_wave1, GL_REPEAT, GL_REPEAT},
        // The rings are one set, read inside the picture.
        {"neon1", &bmp_neon1, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT},
        {"neon3", &bmp_neon3, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"sigdate", &bmp_sigdate, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},
        {"noise", &bmp_noise, GL_REPEAT, GL_REPEAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a texture, Wrap would bind texture 0 and report the default texture's modes, so
        // the case stops here.
        ASSERT_NE(c.bitmap->textureid, 0u);
        EXPECT_EQ(Wrap(*c.bitmap, GL_TEXTURE_WRAP_S), c.s);
        EXPECT_EQ(Wrap(*c.bitmap, GL_TEXTURE_WRAP_T), c.t);
    }
    EXPECT_EQ(bmp_none.textureid, 0u);
}

TEST_F(CatalogueTest, PictureReloadReleasesOldTexturesAndKeepsPicturesThatFail)
{
    LoadResources();
    // Copies of the records keep the old texture ids and pixel pointer for comparison after the
    // reload overwrites the globals.
    s_bitmap dot = bmp_dot, clock = bmp_clock;
    ASSERT_NE(dot.textureid, 0u);

    // dot.png is now broken, clock.png is a new picture.
    ASSERT_TRUE(testutil::WriteFile(dir.file("dot.png"), std::string("not a png at all")));
    // The colour differs from the fixture's 10, 20, 30, so the first pixel read below tells the
    // new picture from the old one.
    ASSERT_TRUE(testutil::WriteFile(dir.file("clock.png"), SmallPng(200, 100, 50)));
    testing::internal::CaptureStdout();
    LoadResources();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error loading image"), std::string::npos) << out;

    // A failed decode must leave the whole record as it was: the same texture, still alive, and
    // the same pixel pointer.
    EXPECT_EQ(bmp_dot.textureid, dot.textureid);
    EXPECT_EQ(bmp_dot.pixels, dot.pixels);
    EXPECT_TRUE(glIsTexture(dot.textureid));
    EXPECT_EQ(Wrap(bmp_dot, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    // The picture loaded just before the broken one was still bound when it
    // failed; the broken picture's wrap mode must not land on it.
    EXPECT_EQ(Wrap(bmp_title2, GL_TEXTURE_WRAP_S), GL_REPEAT);

    // glGenTextures may hand out a freed name again, so this check and the next are sure to hold
    // only when the new texture is made before the old one is deleted.
    EXPECT_NE(bmp_clock.textureid, clock.textureid);
    EXPECT_FALSE(glIsTexture(clock.textureid));
    ASSERT_NE(bmp_clock.pixels, nullptr);
    const unsigned char* px = (const unsigned char*)bmp_clock.pixels;
    EXPECT_EQ(px[0], 200);
    EXPECT_EQ(px[1], 100);
    EXPECT_EQ(Wrap(bmp_clock, GL_TEXTURE_WRAP_S), GL_REPEAT);
}

TEST_F(CatalogueTest, MissingNoiseLeavesPostUnitsEmpty)
{
    ASSERT_EQ(remove(dir.file("noise.png").c_str()), 0);
    testing::internal::CaptureStdout();
    LoadResources();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("- couldn't open file: noise.png\n"), std::string::npos) << out;
    EXPECT_EQ(bmp_noise.textureid, 0u);
    // One missing file must not cost another picture its texture.
    EXPECT_NE(bmp_blackbg.textureid, 0u);
}

}  // namespace

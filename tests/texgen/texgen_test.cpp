// texgen: the pictures it draws, checked as the player and the shaders use
// them. One full run is shared by the suite; the determinism test makes a
// second one on one thread and compares every byte.

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include "demo/catalogue.h"
#include <lodepng.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The player's catalogue, in its load order.
#define CATALOGUE_NAME(file, ...) file,
const char* const kCatalogue[] = {CATALOGUE_PICTURES(CATALOGUE_NAME)};
#undef CATALOGUE_NAME
const int kCatalogueSize = sizeof(kCatalogue) / sizeof(kCatalogue[0]);
// Each picture's kind as the catalogue names it: "KIND_LAYER", "KIND_OPAQUE"
// or "KIND_DATA".
#define CATALOGUE_KIND(file, global, width, height, wrap, generator, variant, kind, fade, cells) \
    {file, #kind},
const std::map<std::string, std::string> kKinds = {CATALOGUE_PICTURES(CATALOGUE_KIND)};
#undef CATALOGUE_KIND
// How many cells each picture stacks (1: a picture of its own).
#define CATALOGUE_CELLS(file, global, width, height, wrap, generator, variant, kind, fade, cells) \
    {file, cells},
const std::map<std::string, int> kCells = {CATALOGUE_PICTURES(CATALOGUE_CELLS)};
#undef CATALOGUE_CELLS

const long long kPixelBudget = 96ll * 1024 * 1024;

struct Picture {
    unsigned w = 0, h = 0;
    std::vector<unsigned char> px;  // RGBA, row 0 at the top

    const unsigned char* at(unsigned x, unsigned y) const { return &px[(y * w + x) * 4]; }
};

struct DocEntry {
    unsigned w = 0, h = 0;
    std::string kind;
};

bool Decode(const std::string& path, Picture* p)
{
    unsigned char* data = nullptr;
    unsigned err = lodepng_decode32_file(&data, &p->w, &p->h, path.c_str());
    if (err != 0) {
        free(data);
        return false;
    }
    p->px.assign(data, data + (size_t)p->w * p->h * 4);
    free(data);
    return true;
}

// The catalogue table of data/pictures.md: "| name.png | WxH | kind | ... |".
std::map<std::string, DocEntry> ReadDocTable()
{
    std::map<std::string, DocEntry> out;
    std::istringstream in(testutil::ReadFile(testutil::SourceDir() + "/data/pictures.md"));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '|')) {
            size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
        }
        // cells[0] is the empty text before the first bar.
        if (cells.size() < 4 || cells[1].size() < 5 || cells[1].compare(cells[1].size() - 4, 4, ".png") != 0)
            continue;
        DocEntry e;
        if (sscanf(cells[2].c_str(), "%ux%u", &e.w, &e.h) != 2)
            continue;
        e.kind = cells[3];
        out[cells[1]] = e;
    }
    return out;
}

class TexgenTest : public ::testing::Test {
protected:
    // The pictures ctest's fixture drew (OSKAV_TEXGEN_PICTURES, with texgen's
    // output in the same name plus ".log"), or a set drawn here.
    static void SetUpTestSuite()
    {
        const char* shared = std::getenv("OSKAV_TEXGEN_PICTURES");
        if (shared && *shared) {
            dir_ = shared;
            output_ = testutil::ReadFile(dir_ + ".log");
            status_ = testutil::FileExists(dir_) ? 0 : -1;
            return;
        }
        own_ = new testutil::TempDir();
        dir_ = own_->path();
        status_ = testutil::RunCommand(std::string(OSKAV_TEXGEN) + " " + dir_, &output_);
    }
    static void TearDownTestSuite()
    {
        delete own_;
        own_ = nullptr;
    }

    void SetUp() override { ASSERT_EQ(status_, 0) << output_; }

    static std::string File(const std::string& name) { return dir_ + "/" + name; }

    static const Picture& Get(const std::string& name)
    {
        static std::map<std::string, Picture> cache;
        auto it = cache.find(name);
        if (it == cache.end()) {
            Picture p;
            Decode(File(name), &p);
            it = cache.emplace(name, std::move(p)).first;
        }
        return it->second;
    }

    static testutil::TempDir* own_;
    static std::string dir_;
    static int status_;
    static std::string output_;
};

testutil::TempDir* TexgenTest::own_ = nullptr;
std::string TexgenTest::dir_;
int TexgenTest::status_ = -1;
std::string TexgenTest::output_;

// ---- the catalogue ----

TEST_F(TexgenTest, WritesExactlyTheCatalogueAtTheDocumentedSizes)
{
    std::set<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        written.insert(e.path().filename().string());
    std::set<std::string> expected(kCatalogue, kCatalogue + kCatalogueSize);
    EXPECT_EQ(written, expected);

    // data/pictures.md describes pictures of the catalogue, at their sizes:
    // a row for a picture the catalogue no longer has, or at another size,
    // misleads the shader writers. (A picture may be drawn before it is
    // described there.)
    std::map<std::string, DocEntry> doc = ReadDocTable();
    EXPECT_FALSE(doc.empty()) << "data/pictures.md has no catalogue table";
    for (const auto& d : doc)
        EXPECT_TRUE(expected.count(d.first))
            << "data/pictures.md describes " << d.first << ", which is not in the catalogue";

    for (const char* name : kCatalogue) {
        SCOPED_TRACE(name);
        const Picture& p = Get(name);
        ASSERT_FALSE(p.px.empty()) << "does not decode";
        auto d = doc.find(name);
        if (d == doc.end())
            continue;
        EXPECT_EQ(p.w, d->second.w);
        EXPECT_EQ(p.h, d->second.h);
        // The page's "opaque" and "layer" are the catalogue's kinds.
        const std::string& kind = kKinds.at(name);
        if (d->second.kind == "opaque") {
            EXPECT_EQ(kind, "KIND_OPAQUE");
        }
        if (d->second.kind == "layer") {
            EXPECT_EQ(kind, "KIND_LAYER");
        }
    }
}

TEST_F(TexgenTest, PixelsStayWithinTheBudgetAndTheReportedTotalIsRight)
{
    long long total = 0;
    for (const char* name : kCatalogue) {
        const Picture& p = Get(name);
        total += (long long)p.w * p.h * 4;
    }
    EXPECT_LE(total, kPixelBudget);
    EXPECT_NE(output_.find(std::to_string(total) + " bytes of pixels"), std::string::npos) << output_;
}

TEST_F(TexgenTest, NamedPicturesOnlyAndUnknownNamesFail)
{
    testutil::TempDir other;
    std::string out;
    int rc =
        testutil::RunCommand(std::string(OSKAV_TEXGEN) + " " + other.path() + " dot.png noise.png", &out);
    EXPECT_EQ(rc, 0) << out;
    std::set<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(other.path()))
        written.insert(e.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"dot.png", "noise.png"}));

    rc = testutil::RunCommand(std::string(OSKAV_TEXGEN) + " " + other.path() + " nosuch.png", &out);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("nosuch.png"), std::string::npos) << out;

    // An output folder that cannot be written is a failure, not silence.
    rc = testutil::RunCommand(std::string(OSKAV_TEXGEN) + " " + other.path() + "/missing/folder dot.png",
                              &out);
    EXPECT_NE(rc, 0) << out;
}

// ---- determinism ----

TEST_F(TexgenTest, SecondRunOnOneThreadGivesTheSameBytes)
{
    testutil::TempDir again;
    std::string out;
    int rc = testutil::RunCommand(std::string(OSKAV_TEXGEN) + " -j 1 " + again.path(), &out);
    ASSERT_EQ(rc, 0) << out;
    for (const char* name : kCatalogue) {
        std::string a = testutil::ReadFile(File(name));
        std::string b = testutil::ReadFile(again.file(name));
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == b) << name << " differs between runs";
    }
}

// ---- channel use, per the catalogue's kind ----

TEST_F(TexgenTest, OpaquePicturesAreOpaqueAndLayersArePremultiplied)
{
    for (const char* name : kCatalogue) {
        SCOPED_TRACE(name);
        const std::string& kind = kKinds.at(name);
        const Picture& p = Get(name);
        ASSERT_FALSE(p.px.empty());
        size_t translucent = 0, unpremultiplied = 0;
        for (size_t i = 0; i < p.px.size(); i += 4) {
            if (p.px[i + 3] != 255)
                translucent++;
            // A premultiplied channel never exceeds its alpha: a shader may
            // then put the layer over its ground or use A as coverage.
            if (p.px[i] > p.px[i + 3] || p.px[i + 1] > p.px[i + 3] || p.px[i + 2] > p.px[i + 3])
                unpremultiplied++;
        }
        if (kind == "KIND_OPAQUE") {
            EXPECT_EQ(translucent, 0u);
        } else if (kind == "KIND_LAYER") {
            EXPECT_GT(translucent, 0u);
            EXPECT_EQ(unpremultiplied, 0u);
        } else {
            EXPECT_EQ(kind, "KIND_DATA");
        }
    }
}

// Layers that the player clamps to a transparent border must fade out
// before their edges, or the clamp shows as a hard line.
TEST_F(TexgenTest, FreeStandingLayersAreTransparentAtTheirBorder)
{
    const char* const freestanding[] = {
        "clock.png",      "mvt.png",         "mvt2.png",       "mvtnormal.png",
        "introtext1.png", "introtext1b.png", "introtext2.png", "oskavtitle2.png",
        "dot.png",        "amp_chip.png",    "amp_heart.png",  "amp_headphones.png",
        "wirehand3a.png", "wirehand3b.png",  "flare2.png",     "credits.png",
        "cdlabel.png",    "cdoverlay.png",   "signature2.png", "signaturemask.png",
        "sigdate.png",    "morvelt1.png",    "morvelt2.png",
    };
    for (const char* name : freestanding) {
        SCOPED_TRACE(name);
        const Picture& p = Get(name);
        ASSERT_FALSE(p.px.empty());
        // Each cell of an atlas is a layer of its own: its first and last
        // rows too, or a shader holding its reads inside a cell would pick
        // up the rows of the neighbouring one.
        const unsigned cells = (unsigned)kCells.at(name), rows = p.h / cells;
        std::vector<unsigned> edges;
        for (unsigned k = 0; k < cells; k++)
            edges.insert(edges.end(), {k * rows, k * rows + rows - 1});
        int worst = 0;
        for (unsigned x = 0; x < p.w; x++)
            for (unsigned y : edges) {
                worst = std::max(worst, (int)p.at(x, y)[3]);
                if (std::string(name) == "flare2.png")
                    for (int k = 0; k < 3; k++)
                        worst = std::max(worst, (int)p.at(x, y)[k]);
            }
        for (unsigned y = 0; y < p.h; y++)
            for (unsigned x : {0u, p.w - 1})
                worst = std::max(worst, (int)p.at(x, y)[3]);
        // The normal map's border is flat ground (alpha 0), the others
        // transparent; a single dither step is tolerated.
        EXPECT_LE(worst, 1);
    }
}

TEST_F(TexgenTest, DataPicturesHoldExactValues)
{
    // The LED atlases hold only 0 and 255, the same in all four channels.
    for (const char* name : {"ledfont.png", "ledfont2.png"}) {
        SCOPED_TRACE(name);
        const Picture& p = Get(name);
        ASSERT_FALSE(p.px.empty());
        size_t lit = 0;
        for (size_t i = 0; i < p.px.size(); i += 4) {
            unsigned char v = p.px[i];
            EXPECT_TRUE(v == 0 || v == 255) << "at " << i / 4;
            EXPECT_TRUE(p.px[i + 1] == v && p.px[i + 2] == v && p.px[i + 3] == v) << i / 4;
            lit += v != 0;
            if (HasFailure())
                return;
        }
        EXPECT_GT(lit, 0u);
    }
    // The normal map's ground is exactly flat and its normals have unit length.
    const Picture& n = Get("mvtnormal.png");
    ASSERT_FALSE(n.px.empty());
    size_t ground = 0;
    for (unsigned py = 0; py < n.h; py++)
        for (unsigned px = 0; px < n.w; px++) {
            const unsigned char* v = n.at(px, py);
            float x = v[0] / 127.5f - 1.0f, y = v[1] / 127.5f - 1.0f, z = v[2] / 127.5f - 1.0f;
            ASSERT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0f, 0.03f) << px << "," << py;
            ASSERT_GT(z, 0.0f) << px << "," << py;
            // Ground away from the logo's antialiased edge is exactly flat.
            bool open = v[3] == 0;
            for (int d = -1; d <= 1 && open; d += 2) {
                open = open && n.at(std::min(n.w - 1, (unsigned)std::max(0, (int)px + d)), py)[3] == 0;
                open = open && n.at(px, std::min(n.h - 1, (unsigned)std::max(0, (int)py + d)))[3] == 0;
            }
            if (open) {
                ground++;
                ASSERT_TRUE(v[0] == 128 && v[1] == 128 && v[2] == 255)
                    << "ground at " << px << "," << py << " is not flat";
            }
        }
    EXPECT_GT(ground, n.w * n.h / 2);
    // The signature mask is either defined (A = 255) or not (A = 0).
    const Picture& m = Get("signaturemask.png");
    ASSERT_FALSE(m.px.empty());
    for (size_t i = 3; i < m.px.size(); i += 4)
        ASSERT_TRUE(m.px[i] == 0 || m.px[i] == 255) << "pixel " << i / 4;
}

TEST_F(TexgenTest, NoiseIsUniformAndItsChannelsIndependent)
{
    const Picture& p = Get("noise.png");
    ASSERT_FALSE(p.px.empty());
    const size_t n = p.px.size() / 4;
    double mean[4] = {0, 0, 0, 0};
    std::vector<int> hist(4 * 16, 0);
    for (size_t i = 0; i < n; i++)
        for (int k = 0; k < 4; k++) {
            mean[k] += p.px[i * 4 + k];
            hist[k * 16 + p.px[i * 4 + k] / 16]++;
        }
    for (int k = 0; k < 4; k++) {
        mean[k] /= n;
        EXPECT_NEAR(mean[k], 127.5, 2.0) << "channel " << k;
        for (int b = 0; b < 16; b++)
            EXPECT_NEAR(hist[k * 16 + b], n / 16.0, n / 16.0 * 0.08) << "channel " << k;
    }
    for (int a = 0; a < 4; a++)
        for (int b = a + 1; b < 4; b++) {
            double cov = 0, va = 0, vb = 0;
            for (size_t i = 0; i < n; i++) {
                double da = p.px[i * 4 + a] - mean[a], db = p.px[i * 4 + b] - mean[b];
                cov += da * db;
                va += da * da;
                vb += db * db;
            }
            EXPECT_LT(std::fabs(cov / std::sqrt(va * vb)), 0.02) << a << " and " << b;
        }
    // Neighbours are independent too: no smooth pattern a grain would show.
    double cov = 0, var = 0;
    for (unsigned y = 0; y < p.h; y++)
        for (unsigned x = 0; x + 1 < p.w; x++) {
            double d0 = p.at(x, y)[0] - mean[0], d1 = p.at(x + 1, y)[0] - mean[0];
            cov += d0 * d1;
            var += d0 * d0;
        }
    EXPECT_LT(std::fabs(cov / var), 0.02);
}

// ---- tiling ----

// Mean difference between column (or row) a and b, all four channels.
double LineDifference(const Picture& p, bool rows, unsigned a, unsigned b)
{
    double sum = 0;
    unsigned n = rows ? p.w : p.h;
    for (unsigned i = 0; i < n; i++)
        for (int k = 0; k < 4; k++) {
            const unsigned char* pa = rows ? p.at(i, a) : p.at(a, i);
            const unsigned char* pb = rows ? p.at(i, b) : p.at(b, i);
            sum += std::abs((int)pa[k] - (int)pb[k]);
        }
    return sum / (n * 4.0);
}

TEST_F(TexgenTest, RepeatingPicturesHaveNoSeam)
{
    // Across the wrap, the last line meets the first: that step must look
    // like any step between neighbouring lines inside the picture.
    struct Case {
        const char* name;
        bool along_s, along_t;
    };
    for (const Case& c : {Case{"tech2.png", true, true}, Case{"space3.png", true, true},
                          Case{"spacebg2b.png", false, true}, Case{"noise.png", true, true}}) {
        SCOPED_TRACE(c.name);
        const Picture& p = Get(c.name);
        ASSERT_FALSE(p.px.empty());
        for (bool rows : {false, true}) {
            if (rows ? !c.along_t : !c.along_s)
                continue;
            unsigned n = rows ? p.h : p.w;
            double inside = 0, worst = 0;
            for (unsigned i = 0; i + 1 < n; i++) {
                double d = LineDifference(p, rows, i, i + 1);
                inside += d;
                worst = std::max(worst, d);
            }
            inside /= n - 1;
            double seam = LineDifference(p, rows, n - 1, 0);
            EXPECT_LE(seam, std::max(inside * 1.5, worst)) << (rows ? "rows" : "columns");
            EXPECT_LE(seam, inside * 3.0 + 1.0) << (rows ? "rows" : "columns");
        }
    }
}

TEST_F(TexgenTest, NeonTubesMeetTheirMirroredCopiesWithoutAKink)
{
    // neon1 is drawn in mirrored repeat: a tube that met the picture's side
    // at a slant would turn there into a V. At the sides the tubes run flat,
    // so the first two columns differ much less than neighbouring columns
    // do inside; top and bottom rows hold no tube.
    const Picture& p = Get("neon1.png");
    ASSERT_FALSE(p.px.empty());
    double inside = 0;
    for (unsigned i = 1; i + 2 < p.w; i++)
        inside += LineDifference(p, false, i, i + 1);
    inside /= p.w - 3;
    EXPECT_LT(LineDifference(p, false, 0, 1), inside * 0.5);
    EXPECT_LT(LineDifference(p, false, p.w - 2, p.w - 1), inside * 0.5);
    int top = 0, row = 0;
    for (unsigned x = 0; x < p.w; x++)
        for (unsigned y : {0u, p.h - 1}) {
            top = std::max(top, (int)p.at(x, y)[1]);
            row = std::max(row, (int)p.at(x, p.h / 8)[1]);
        }
    EXPECT_LT(top, row / 2) << "a tube crosses the top or bottom edge";
}

// ---- orientation and layout, as data/pictures.md gives them ----

// Mean of channel k over a box, row 0 at the top.
double BoxMean(const Picture& p, unsigned x0, unsigned y0, unsigned x1, unsigned y1, int k)
{
    double sum = 0;
    for (unsigned y = y0; y < y1; y++)
        for (unsigned x = x0; x < x1; x++)
            sum += p.at(x, y)[k];
    return sum / ((double)(x1 - x0) * (y1 - y0));
}

TEST_F(TexgenTest, PicturesStandUprightWithRowZeroAtTheTop)
{
    // The clock's twelve o'clock bar is magenta and at the top; six o'clock
    // at the bottom is not.
    const Picture& clock = Get("clock.png");
    ASSERT_FALSE(clock.px.empty());
    double top_r = BoxMean(clock, 505, 40, 520, 90, 0), top_g = BoxMean(clock, 505, 40, 520, 90, 1);
    double bot_r = BoxMean(clock, 505, 934, 520, 984, 0), bot_g = BoxMean(clock, 505, 934, 520, 984, 1);
    EXPECT_GT(top_r, top_g + 60) << "no magenta bar at the top";
    EXPECT_LT(bot_r, bot_g) << "the bottom bar is magenta: upside down?";

    // Mountains: sky transparent at the top row, ground opaque at the bottom.
    for (const char* name : {"space1.png", "space2.png"}) {
        SCOPED_TRACE(name);
        const Picture& p = Get(name);
        ASSERT_FALSE(p.px.empty());
        EXPECT_EQ(BoxMean(p, 0, 0, p.w, 1, 3), 0.0);
        EXPECT_EQ(BoxMean(p, 0, p.h - 1, p.w, p.h, 3), 255.0);
    }

    // The RGB line: red above green above blue, centred on rows 29, 32 and
    // 35 (the centroid of each channel down the middle column).
    const Picture& line = Get("rgbline.png");
    ASSERT_FALSE(line.px.empty());
    for (int k = 0; k < 3; k++) {
        double sum = 0, weight = 0;
        for (unsigned y = 16; y < 48; y++) {
            double v = BoxMean(line, 500, y, 524, y + 1, k);
            sum += v * y;
            weight += v;
        }
        ASSERT_GT(weight, 0.0);
        EXPECT_NEAR(sum / weight, 29.0 + 3.0 * k, 0.6) << "channel " << k;
    }

    // The normal map's y points to the top of the picture: the upper outer
    // edge of the emblem's ring faces up, the lower one down.
    const Picture& n = Get("mvtnormal.png");
    ASSERT_FALSE(n.px.empty());
    int up = 0, down = 0;
    for (unsigned y = 70; y < 110; y++)
        up = std::max(up, (int)n.at(236, y)[1] - 128);
    for (unsigned y = 402; y < 442; y++)
        down = std::min(down, (int)n.at(236, y)[1] - 128);
    EXPECT_GT(up, 40);
    EXPECT_LT(down, -40);

    // The closing background's horizon glow sits low, around y = 320 (the
    // outro's horizon, 440 pixels of the show up, above the wordmark), with
    // dark ground under it where the wordmark stands.
    const Picture& bg = Get("morveltbg.png");
    ASSERT_FALSE(bg.px.empty());
    double low = 0, high = 0, ground = 0;
    for (int k = 0; k < 3; k++) {
        low += BoxMean(bg, 200, 310, 760, 330, k);
        high += BoxMean(bg, 200, 130, 760, 150, k);
        ground += BoxMean(bg, 200, 400, 760, 420, k);
    }
    EXPECT_GT(low, high + 30);
    EXPECT_GT(low, ground + 30);
}

TEST_F(TexgenTest, AtlasCellsHoldTheirCharactersOnTheBaseline)
{
    // numbers.png: 16 cells of 64 x 128, baseline 104; "." (cell 10) sits on
    // the baseline, digits reach up about 80 px, nothing crosses a cell edge.
    const Picture& num = Get("numbers.png");
    ASSERT_FALSE(num.px.empty());
    auto ink_rows = [&](unsigned cell, unsigned* top, unsigned* bottom) {
        *top = num.h;
        *bottom = 0;
        for (unsigned y = 0; y < num.h; y++)
            for (unsigned x = cell * 64; x < cell * 64 + 64; x++)
                if (num.at(x, y)[3] > 128) {
                    *top = std::min(*top, y);
                    *bottom = std::max(*bottom, y);
                }
    };
    unsigned top, bottom;
    for (unsigned cell : {0u, 1u, 4u, 7u}) {
        SCOPED_TRACE(cell);
        ink_rows(cell, &top, &bottom);
        EXPECT_NEAR((double)bottom, 103.0, 2.0);
        EXPECT_NEAR((double)(bottom + 1 - top), 80.0, 4.0);
    }
    ink_rows(10, &top, &bottom);
    EXPECT_NEAR((double)bottom, 103.0, 2.0);
    EXPECT_GT(top, 80u) << "the dot is not on the baseline";
    for (unsigned y = 0; y < num.h; y++)
        for (unsigned cell = 0; cell <= 16; cell++) {
            unsigned x = std::min(cell * 64, num.w - 1);
            ASSERT_LE(num.at(x, y)[3], 1) << "ink on the edge of cell " << cell << " row " << y;
        }

    // LED atlases: character c in column (c - 32) % 16, row (c - 32) / 16.
    struct Font {
        const char* name;
        unsigned cw, ch, baseline, cap;
    };
    for (const Font& f : {Font{"ledfont.png", 8, 16, 12, 9}, Font{"ledfont2.png", 16, 32, 24, 18}}) {
        SCOPED_TRACE(f.name);
        const Picture& p = Get(f.name);
        ASSERT_FALSE(p.px.empty());
        auto lit_rows = [&](unsigned c, unsigned* t, unsigned* b, unsigned* cols) {
            unsigned ox = (c - 32) % 16 * f.cw, oy = (c - 32) / 16 * f.ch;
            *t = f.ch;
            *b = 0;
            *cols = 0;
            for (unsigned x = 0; x < f.cw; x++) {
                bool any = false;
                for (unsigned y = 0; y < f.ch; y++)
                    if (p.at(ox + x, oy + y)[0]) {
                        *t = std::min(*t, y);
                        *b = std::max(*b, y);
                        any = true;
                    }
                *cols += any;
            }
            // The last column of every cell stays dark, so letters never touch.
            for (unsigned y = 0; y < f.ch; y++)
                EXPECT_EQ(p.at(ox + f.cw - 1, oy + y)[0], 0) << "char " << c;
        };
        unsigned t, b, cols;
        for (unsigned c : {'H', 'E', 'M', 'W', 'T'}) {
            SCOPED_TRACE(c);
            lit_rows(c, &t, &b, &cols);
            EXPECT_EQ(b, f.baseline - 1) << "not standing on the baseline";
            EXPECT_EQ(b + 1 - t, f.cap);
            EXPECT_GE(cols, f.cw / 2);
        }
        // Round figures may overshoot the caps by a dot.
        lit_rows('0', &t, &b, &cols);
        EXPECT_NEAR((double)b, f.baseline - 1.0, 1.0);
        EXPECT_NEAR((double)(b + 1 - t), (double)f.cap, 1.0);
        lit_rows('.', &t, &b, &cols);
        EXPECT_EQ(b, f.baseline - 1);
        EXPECT_GT(t, f.baseline - 1 - f.cap / 2);
        lit_rows('g', &t, &b, &cols);
        EXPECT_GT(b, f.baseline - 1) << "no descender below the baseline";
        for (unsigned blank : {32u, 127u}) {
            lit_rows(blank, &t, &b, &cols);
            EXPECT_EQ(cols, 0u) << "character " << blank << " is not dark";
        }
    }
}

TEST_F(TexgenTest, LedDotsOfIAndJStandApartFromTheirStems)
{
    // On a dot-matrix display an "i" whose dot runs into its stem reads as
    // "l": between the dot and the x-height (the top of "u") lies a dark
    // row, and the dot itself is lit.
    struct Font {
        const char* name;
        unsigned cw, ch;
    };
    for (const Font& f : {Font{"ledfont.png", 8, 16}, Font{"ledfont2.png", 16, 32}}) {
        SCOPED_TRACE(f.name);
        const Picture& p = Get(f.name);
        ASSERT_FALSE(p.px.empty());
        auto row_lit = [&](unsigned c, unsigned y) {
            unsigned ox = (c - 32) % 16 * f.cw, oy = (c - 32) / 16 * f.ch;
            bool any = false;
            for (unsigned x = 0; x < f.cw; x++)
                any = any || p.at(ox + x, oy + y)[0] != 0;
            return any;
        };
        unsigned xtop = 0;
        while (xtop < f.ch && !row_lit('u', xtop))
            xtop++;
        ASSERT_LT(xtop, f.ch) << "no u";
        for (unsigned c : {'i', 'j'}) {
            SCOPED_TRACE((char)c);
            EXPECT_TRUE(row_lit(c, xtop)) << "no stem at the x-height";
            unsigned top = 0;
            while (top < xtop && !row_lit(c, top))
                top++;
            ASSERT_LT(top, xtop) << "no dot above the x-height";
            bool gap = false;
            for (unsigned y = top; y < xtop; y++)
                gap = gap || !row_lit(c, y);
            EXPECT_TRUE(gap) << "the dot runs into the stem";
        }
    }
}

TEST_F(TexgenTest, AmplifierIconsSitClearInTheirSockets)
{
    // The scene draws each icon over its socket, magnified: any glow left
    // out towards the picture's corners shows as a faint square round the
    // icon. Beyond radius 118 of the centre every icon is clear.
    for (const char* name : {"amp_chip.png", "amp_heart.png", "amp_headphones.png"}) {
        SCOPED_TRACE(name);
        const Picture& p = Get(name);
        ASSERT_FALSE(p.px.empty());
        int worst = 0, inked = 0;
        for (unsigned y = 0; y < p.h; y++)
            for (unsigned x = 0; x < p.w; x++) {
                double r = std::hypot(x + 0.5 - p.w / 2.0, y + 0.5 - p.h / 2.0);
                if (r > 118)
                    worst = std::max(worst, (int)p.at(x, y)[3]);
                inked += p.at(x, y)[3] == 255;
            }
        EXPECT_EQ(worst, 0);
        EXPECT_GT(inked, 500) << "no icon";
    }
    // On the panel, above the sockets (x = 520, 680, 840, y = 190, radius
    // 58) and out to where the icons' glow reaches, lies only the dark
    // brushed metal: no lettering for an icon to cover.
    const Picture& panel = Get("bramel1b.png");
    ASSERT_FALSE(panel.px.empty());
    for (unsigned sx : {520u, 680u, 840u}) {
        SCOPED_TRACE(sx);
        int bright = 0;
        for (unsigned y = 104; y < 190; y++)  // below the panel's lit top edge
            for (unsigned x = sx - 100; x <= sx + 100; x++) {
                double r = std::hypot(x + 0.5 - sx, y + 0.5 - 190.0);
                if (r < 68 || r > 100)
                    continue;
                const unsigned char* c = panel.at(x, y);
                bright = std::max(bright, (int)std::max(c[0], std::max(c[1], c[2])));
            }
        EXPECT_LT(bright, 110);
    }
}

TEST_F(TexgenTest, FlareStreakEndsBeforeTheMiddleOfTheHandsFrame)
{
    // The hands scene mirrors each flare at the frame's middle, which lies
    // 119 px of the picture from the core at the flare's largest: past
    // 120 px the centre row is no brighter than the centre column, which
    // holds the halo and the ring but no streak.
    const Picture& p = Get("flare2.png");
    ASSERT_FALSE(p.px.empty());
    double row = 0, column = 0, near = 0;
    for (unsigned d = 120; d < 140; d++)
        for (int k = 0; k < 3; k++) {
            row += p.at(256 + d, 255)[k] + p.at(255 - d, 255)[k];
            column += p.at(255, 256 + d)[k] + p.at(255, 255 - d)[k];
        }
    for (unsigned d = 20; d < 40; d++)
        for (int k = 0; k < 3; k++)
            near += p.at(256 + d, 255)[k] - p.at(255, 256 + d)[k];
    EXPECT_GT(near, 20.0 * 3 * 40) << "no streak near the core";
    EXPECT_LE(row, column + 20.0 * 3 * 2 * 2) << "the streak runs on past 120 px";
}

// Ink box of the solid parts (A = 255) of a band of rows.
struct Box {
    int x0, y0, x1, y1;
};
Box SolidInk(const Picture& p, unsigned ya, unsigned yb)
{
    Box b{(int)p.w, (int)p.h, -1, -1};
    for (unsigned y = ya; y < yb; y++)
        for (unsigned x = 0; x < p.w; x++)
            if (p.at(x, y)[3] == 255) {
                b.x0 = std::min(b.x0, (int)x);
                b.x1 = std::max(b.x1, (int)x);
                b.y0 = std::min(b.y0, (int)y);
                b.y1 = std::max(b.y1, (int)y);
            }
    return b;
}

TEST_F(TexgenTest, CreditCardsShareOneLayout)
{
    // The atlas holds the title card, then one card per credit, 256 rows
    // each. Role line (caps 32 px, baseline 72) over the handle (baseline
    // 200), both centred on x = 512; every card carries its own text.
    const Picture& p = Get("credits.png");
    ASSERT_FALSE(p.px.empty());
    ASSERT_EQ(kCells.at("credits.png"), 7);
    ASSERT_EQ(p.h, 7u * 256u);
    std::set<int> widths;
    for (int card = 1; card < 7; card++) {
        SCOPED_TRACE(card);
        const int top = card * 256;
        Box role = SolidInk(p, top, top + 90), handle = SolidInk(p, top + 90, top + 256);
        ASSERT_GE(role.x1, 0) << "no role line";
        ASSERT_GE(handle.x1, 0) << "no handle";
        EXPECT_NEAR(role.y1 - top, 71, 1);
        EXPECT_NEAR(role.y1 + 1 - role.y0, 32, 2);
        EXPECT_NEAR((role.x0 + role.x1) / 2.0, 511.5, 4.0);
        EXPECT_NEAR((handle.x0 + handle.x1) / 2.0, 511.5, 4.0);
        // Letters stand on the baseline; descenders (p, q) go below it.
        EXPECT_GE(handle.y1 - top, 199);
        EXPECT_LT(handle.y0 - top, 130);
        widths.insert(handle.x1 - handle.x0);
    }
    EXPECT_GE(widths.size(), 5u) << "cards look alike: the same handle drawn twice?";
    // The title card: "CREDITS" in the upper half, its subtitle below it.
    Box title = SolidInk(p, 0, 150), subtitle = SolidInk(p, 150, 256);
    ASSERT_GE(title.x1, 0) << "no title";
    ASSERT_GE(subtitle.x1, 0) << "no subtitle";
    EXPECT_NEAR((title.x0 + title.x1) / 2.0, 511.5, 4.0);
    EXPECT_GE(title.y1, 125);
    EXPECT_NEAR((subtitle.x0 + subtitle.x1) / 2.0, 511.5, 4.0);
    EXPECT_GT(subtitle.y0, title.y1) << "the subtitle stands below the title";
}

TEST_F(TexgenTest, SignatureMaskCoversTheInkAndRunsFromTheMToTheUnderline)
{
    const Picture& ink = Get("signature2.png");
    const Picture& mask = Get("signaturemask.png");
    ASSERT_FALSE(ink.px.empty());
    ASSERT_FALSE(mask.px.empty());
    ASSERT_EQ(ink.w, mask.w);
    ASSERT_EQ(ink.h, mask.h);
    size_t uncovered = 0, inked = 0;
    for (unsigned y = 0; y < ink.h; y++)
        for (unsigned x = 0; x < ink.w; x++)
            if (ink.at(x, y)[3] > 128) {
                inked++;
                uncovered += mask.at(x, y)[3] != 255;
            }
    EXPECT_GT(inked, 2000u);
    EXPECT_EQ(uncovered, 0u) << "ink that the reveal would never show";

    // Order in 16 bits over R and G; the pen starts at the M on the left and
    // ends with the underline flourish below the word.
    auto order = [&](unsigned x, unsigned y) {
        const unsigned char* m = mask.at(x, y);
        return (m[0] * 256 + m[1]) / 65535.0;
    };
    double first = 2, last = -1;
    unsigned fx = 0, lx = 0;
    for (unsigned y = 0; y < mask.h; y++)
        for (unsigned x = 0; x < mask.w; x++)
            if (mask.at(x, y)[3] == 255) {
                double o = order(x, y);
                if (o < first) {
                    first = o;
                    fx = x;
                }
                if (o > last) {
                    last = o;
                    lx = x;
                }
            }
    EXPECT_LT(first, 0.01);
    EXPECT_GT(last, 0.99);
    EXPECT_LT(fx, mask.w / 4) << "the first touch is not at the left";
    EXPECT_GT(lx, fx);
    unsigned lowest = 0;
    for (unsigned y = 0; y < ink.h; y++)
        for (unsigned x = 0; x < ink.w; x++)
            if (ink.at(x, y)[3] > 128)
                lowest = y;
    // The underline flourish, the lowest ink, is the last stroke: about the
    // last fifth of the pen's path.
    for (unsigned y = lowest - 4; y <= lowest; y++)
        for (unsigned x = 0; x < ink.w; x++) {
            if (ink.at(x, y)[3] > 128 && mask.at(x, y)[3] == 255) {
                ASSERT_GT(order(x, y), 0.7) << x << "," << y;
            }
        }
    // Along the word the order grows from left to right.
    double left = 0, right = 0;
    int nl = 0, nr = 0;
    for (unsigned y = 0; y < mask.h; y++)
        for (unsigned x = 0; x < mask.w; x++)
            if (mask.at(x, y)[3] == 255 && ink.at(x, y)[3] > 128) {
                if (x < 300) {
                    left += order(x, y);
                    nl++;
                } else if (x > 600 && x < 800) {
                    right += order(x, y);
                    nr++;
                }
            }
    ASSERT_GT(nl, 0);
    ASSERT_GT(nr, 0);
    EXPECT_LT(left / nl, right / nr);
}

TEST_F(TexgenTest, LogoLayersShareOneRegistration)
{
    // mvt, its glow and its normal map are drawn over each other: the
    // letters' ink must sit in the same place in all three.
    const Picture& logo = Get("mvt.png");
    const Picture& glow = Get("mvt2.png");
    const Picture& normal = Get("mvtnormal.png");
    ASSERT_FALSE(logo.px.empty());
    ASSERT_FALSE(glow.px.empty());
    ASSERT_FALSE(normal.px.empty());
    size_t solid = 0, height_missing = 0, glow_on_letter = 0;
    for (unsigned y = 0; y < logo.h; y++)
        for (unsigned x = 0; x < logo.w; x++)
            if (logo.at(x, y)[3] == 255) {
                solid++;
                height_missing += normal.at(x, y)[3] == 0;
                glow_on_letter += glow.at(x, y)[3] > 64;
            }
    EXPECT_GT(solid, 10000u);
    EXPECT_EQ(height_missing, 0u);
    EXPECT_LT(glow_on_letter, solid / 50) << "the halo covers the letters' own area";
}

}  // namespace

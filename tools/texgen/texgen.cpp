// texgen: draws the show's pictures from code and writes them as PNG files.
//
//   texgen [-j N] [--times] OUTDIR [NAME.png ...]   every picture, or the named ones
//   texgen --list                                   names, sizes and kinds
//   texgen --sheet DIR OUT.png [NAME.png ...]       review sheet of the pictures in DIR
//
// Output is the same bytes on every run: nothing depends on time, on global
// random state or on the number of threads.

#include "tools/texgen/texgen_font.h"
#include "tools/texgen/texgen_pictures.h"

#include <lodepng.h>

#include "demo/catalogue.h"
#include "platform/platform_time.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// ---- constants ----

// The player keeps every picture in memory and as a texture: all of them
// together stay below this many bytes of RGBA pixels.
static const long long kPixelBudget = 96ll * 1024 * 1024;

// ---- the catalogue, in the show's load order ----
#define TEXGEN_PICTURE(file, global, width, height, wrap, generator, variant, kind, fade, cells) \
    {file, width, height, generator, variant, kind, fade, cells},
const s_picture texgen_pictures[] = {CATALOGUE_PICTURES(TEXGEN_PICTURE)};
#undef TEXGEN_PICTURE
const int texgen_numpictures = sizeof(texgen_pictures) / sizeof(texgen_pictures[0]);

static const char* const kKindNames[] = {"layer", "opaque", "data"};

// ---- internal functions ----

static const s_picture* find_picture(const char* name)
{
    for (int i = 0; i < texgen_numpictures; i++)
        if (strcmp(texgen_pictures[i].name, name) == 0)
            return &texgen_pictures[i];
    return nullptr;
}

static long long pixel_bytes(const s_picture& p)
{
    return (long long)p.width * p.height * 4;
}

static double seconds_since(double t0)
{
    return platform_now_s() - t0;
}

struct s_job {
    const s_picture* pic;
    bool ok;
    double drawtime, writetime;
};

// A layer is stored as a valid premultiplied picture: no channel above its
// alpha. Glows are drawn as added light, which may leave colour where the
// coverage is lower; raising the alpha to the brightest channel keeps their
// look over a dark ground and lets a shader use A as coverage.
static void make_premultiplied(s_canvas* c)
{
    for (size_t i = 0; i < c->px.size(); i += 4) {
        float* p = &c->px[i];
        for (int k = 0; k < 3; k++)
            p[k] = clamp01(p[k]);
        p[3] = std::max(clamp01(p[3]), std::max(p[0], std::max(p[1], p[2])));
    }
}

static void fade_border(s_canvas* c, float width)
{
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float d = (float)std::min(std::min(x, c->w - 1 - x), std::min(y, c->h - 1 - y));
            float k = smoothstep01(0.0f, width, d);
            float* p = canvas_at(c, x, y);
            for (int i = 0; i < 4; i++)
                p[i] *= k;
        }
}

// Where a picture's cells start among the catalogue's cells: a picture of
// its own is one cell, an atlas one for each picture it stacks.
static int first_cell(const s_picture* pic)
{
    int cells = 0;
    for (const s_picture* p = texgen_pictures; p < pic; p++)
        cells += p->cells;
    return cells;
}

// Draws one cell as a picture of its own: generated, faded at its own
// border, made premultiplied or opaque, then rounded to bytes.
static std::vector<unsigned char> make_cell(const s_picture& p, int cell, unsigned seed)
{
    s_canvas c = canvas_make(p.width, p.height / p.cells);
    p.fn(&c, p.arg + cell);
    if (p.fade > 0)
        fade_border(&c, (float)p.fade);
    if (p.kind == KIND_LAYER)
        make_premultiplied(&c);
    if (p.kind == KIND_OPAQUE)
        for (size_t i = 3; i < c.px.size(); i += 4)
            c.px[i] = 1.0f;
    std::vector<unsigned char> pix = canvas_to_rgba8(c, p.kind != KIND_DATA, seed);
    // Each channel is dithered on its own; keep the colour of a layer within
    // its alpha after rounding too.
    if (p.kind == KIND_LAYER)
        for (size_t i = 0; i < pix.size(); i += 4)
            for (int k = 0; k < 3; k++)
                pix[i + k] = std::min(pix[i + k], pix[i + 3]);
    return pix;
}

static bool make_picture(s_job* job, const std::string& outdir)
{
    const s_picture& p = *job->pic;
    double t0 = platform_now_s();
    // Data pictures are exact: no dither, values round to their byte. The
    // dither pattern of the others is seeded by the cell's place among the
    // catalogue's cells, so that no two cells share it, and a picture keeps
    // its bytes when others before it are gathered into an atlas.
    unsigned seed = 1000u + (unsigned)first_cell(job->pic);
    std::vector<unsigned char> pix;
    pix.reserve((size_t)p.width * p.height * 4);
    for (int cell = 0; cell < p.cells; cell++) {
        std::vector<unsigned char> rows = make_cell(p, cell, seed + (unsigned)cell);
        pix.insert(pix.end(), rows.begin(), rows.end());
    }
    job->drawtime = seconds_since(t0);
    double t1 = platform_now_s();
    job->ok = png_write(pix, p.width, p.height, outdir + "/" + p.name);
    job->writetime = seconds_since(t1);
    return job->ok;
}

// Each worker has its own FreeType faces: FreeType objects are not shared
// between threads.
static void run_jobs(std::vector<s_job>* jobs, const std::string& outdir, int threads)
{
    std::atomic<size_t> next(0);
    auto worker = [&]() {
        if (!font_init()) {
            for (size_t i = next++; i < jobs->size(); i = next++)
                (*jobs)[i].ok = false;
            return;
        }
        for (size_t i = next++; i < jobs->size(); i = next++)
            make_picture(&(*jobs)[i], outdir);
        font_done();
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
}

// Box-filters an RGBA8 picture down by an integer factor.
static std::vector<unsigned char> shrink(const unsigned char* px, int w, int h, int f, int* ow, int* oh)
{
    *ow = w / f;
    *oh = h / f;
    std::vector<unsigned char> out((size_t)*ow * *oh * 4);
    for (int y = 0; y < *oh; y++)
        for (int x = 0; x < *ow; x++)
            for (int k = 0; k < 4; k++) {
                unsigned sum = 0;
                for (int yy = 0; yy < f; yy++)
                    for (int xx = 0; xx < f; xx++)
                        sum += px[(((size_t)y * f + yy) * w + x * f + xx) * 4 + k];
                out[((size_t)y * *ow + x) * 4 + k] = (unsigned char)(sum / (f * f));
            }
    return out;
}

// One picture of all the catalogue's files in DIR: each scaled down into a
// cell over a dark checkerboard (layers composited premultiplied, data
// pictures shown as their colour channels), its name under it.
static int make_sheet(const std::string& dir, const std::string& outpath, std::vector<const s_picture*> pics)
{
    if (pics.empty())
        for (int i = 0; i < texgen_numpictures; i++)
            pics.push_back(&texgen_pictures[i]);
    const int count = (int)pics.size();
    const int cell = count <= 4 ? 512 : 256, label = 22, cols = std::min(count, 8);
    const int rows = (count + cols - 1) / cols;
    s_canvas sheet = canvas_make(cols * cell, rows * (cell + label));
    canvas_fill(&sheet, rgb_hex(0x101010));
    if (!font_init())
        return 1;
    s_mask names = mask_make(sheet.w, sheet.h);
    int missing = 0;
    for (int i = 0; i < count; i++) {
        const s_picture& p = *pics[i];
        int cx = i % cols * cell, cy = i / cols * (cell + label);
        font_draw(&names, FACE_BOOK, 13.0f, p.name, cx + cell * 0.5f, cy + cell + 16.0f, ALIGN_CENTER);
        unsigned char* px = nullptr;
        unsigned w = 0, h = 0;
        std::string path = dir + "/" + p.name;
        if (lodepng_decode32_file(&px, &w, &h, path.c_str()) != 0) {
            printf("texgen: cannot read %s\n", path.c_str());
            missing++;
            continue;
        }
        int f = 1;
        while ((int)w / f > cell || (int)h / f > cell)
            f++;
        int sw, sh;
        std::vector<unsigned char> small = shrink(px, (int)w, (int)h, f, &sw, &sh);
        free(px);
        int ox = cx + (cell - sw) / 2, oy = cy + (cell - sh) / 2;
        for (int y = 0; y < sh; y++)
            for (int x = 0; x < sw; x++) {
                const unsigned char* s = &small[((size_t)y * sw + x) * 4];
                float* d = canvas_at(&sheet, ox + x, oy + y);
                float bg = ((x / 8 + y / 8) & 1) ? 0.16f : 0.10f;
                float a = p.kind == KIND_LAYER ? s[3] / 255.0f : 1.0f;
                for (int k = 0; k < 3; k++)
                    d[k] = s[k] / 255.0f + bg * (1.0f - a);
            }
    }
    canvas_over(&sheet, names, rgb_hex(0xd0d0d0), 1.0f);
    font_done();
    if (!canvas_write_png(sheet, outpath, false, 0))
        return 1;
    return missing ? 1 : 0;
}

static void usage()
{
    printf("usage: texgen [-j N] [--times] OUTDIR [NAME.png ...]\n"
           "       texgen --list\n"
           "       texgen --sheet DIR OUT.png [NAME.png ...]\n");
}

// ---- main ----

int main(int argc, char** argv)
{
    int threads = 2;
    bool times = false;
    int a = 1;
    for (; a < argc && argv[a][0] == '-'; a++) {
        if (strcmp(argv[a], "--list") == 0) {
            for (int i = 0; i < texgen_numpictures; i++)
                printf("%s %d %d %s\n", texgen_pictures[i].name, texgen_pictures[i].width,
                       texgen_pictures[i].height, kKindNames[texgen_pictures[i].kind]);
            return 0;
        } else if (strcmp(argv[a], "--sheet") == 0 && a + 2 < argc) {
            std::vector<const s_picture*> pics;
            for (int k = a + 3; k < argc; k++) {
                const s_picture* p = find_picture(argv[k]);
                if (!p) {
                    printf("texgen: no picture named %s\n", argv[k]);
                    return 1;
                }
                pics.push_back(p);
            }
            return make_sheet(argv[a + 1], argv[a + 2], pics);
        } else if (strcmp(argv[a], "-j") == 0 && a + 1 < argc) {
            threads = atoi(argv[++a]);
            if (threads < 1)
                threads = 1;
        } else if (strcmp(argv[a], "--times") == 0) {
            times = true;
        } else {
            usage();
            return 2;
        }
    }
    if (a >= argc) {
        usage();
        return 2;
    }
    std::string outdir = argv[a++];

    long long total = 0;
    for (int i = 0; i < texgen_numpictures; i++)
        total += pixel_bytes(texgen_pictures[i]);
    printf("texgen: %d pictures, %lld bytes of pixels (%.1f MiB of %.0f MiB)\n", texgen_numpictures, total,
           total / 1048576.0, kPixelBudget / 1048576.0);
    if (total > kPixelBudget) {
        printf("texgen: the pictures exceed the pixel budget\n");
        return 1;
    }

    for (int i = 0; i < texgen_numpictures; i++) {
        const s_picture& p = texgen_pictures[i];
        if (p.cells < 1 || p.height % p.cells != 0) {
            printf("texgen: %s: %d rows do not split into %d cells\n", p.name, p.height, p.cells);
            return 1;
        }
    }

    std::vector<s_job> jobs;
    int failed = 0;
    if (a == argc) {
        for (int i = 0; i < texgen_numpictures; i++)
            jobs.push_back({&texgen_pictures[i], false, 0.0, 0.0});
    } else {
        for (; a < argc; a++) {
            const s_picture* p = find_picture(argv[a]);
            if (!p) {
                printf("texgen: no picture named %s\n", argv[a]);
                failed++;
            } else {
                jobs.push_back({p, false, 0.0, 0.0});
            }
        }
    }
    double t0 = platform_now_s();
    std::clock_t cpu0 = std::clock();
    run_jobs(&jobs, outdir, threads);
    double draw = 0.0, write = 0.0;
    for (const s_job& j : jobs) {
        if (!j.ok)
            failed++;
        draw += j.drawtime;
        write += j.writetime;
        if (times)
            printf("%-22s %5dx%-5d draw %7.1f ms  png %7.1f ms\n", j.pic->name, j.pic->width, j.pic->height,
                   j.drawtime * 1000.0, j.writetime * 1000.0);
    }
    // Processor time is the steadier figure on a shared machine.
    if (times)
        printf("texgen: %zu pictures in %.2f s on %d threads, %.2f s of processor time "
               "(draw %.2f s, png %.2f s)\n",
               jobs.size(), seconds_since(t0), threads, (double)(std::clock() - cpu0) / CLOCKS_PER_SEC, draw,
               write);
    return failed ? 1 : 0;
}

// Compares two frames of the same size, RGB channels.
//
//   framecompare A.png B.png [MIN_PSNR MAX_OFF_PERCENT]
// PSNR in dB and the share of pixels with any channel off by more than 8% of
// full scale. Prints "psnr=P off=F%" and exits 1 when the PSNR is below
// MIN_PSNR (default 40) or the share above MAX_OFF_PERCENT (default 1).
//
//   framecompare --only X Y W H A.png B.png [MIN_INSIDE_PERCENT]
// B is A with something drawn over the box of W x H pixels whose top-left
// pixel is (X, Y), rows from the top: every pixel outside the box the same
// in every channel, and at least MIN_INSIDE_PERCENT (default 50) of the
// box's pixels changed. Prints "outside_changed=N inside_changed=F%
// changed_box=X,Y,WxH" (the box around every changed pixel) and exits 1
// when a pixel outside changed or too few inside did.
//
// Exits 2 when a file cannot be read or the sizes differ.

#include <lodepng.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------- types

struct Frames {
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    unsigned width = 0, height = 0;
    ~Frames()
    {
        free(a);
        free(b);
    }
};

// ---------------------------------------------------------------- internal functions

// Reads both files as RGBA; false after printing why they cannot be compared.
static bool load(const char* path_a, const char* path_b, Frames* f)
{
    unsigned bw = 0, bh = 0;
    unsigned ea = lodepng_decode32_file(&f->a, &f->width, &f->height, path_a);
    unsigned eb = lodepng_decode32_file(&f->b, &bw, &bh, path_b);
    if (ea != 0 || eb != 0 || f->width != bw || f->height != bh) {
        printf("framecompare: cannot compare %s and %s: %s\n", path_a, path_b,
               ea   ? lodepng_error_text(ea)
               : eb ? lodepng_error_text(eb)
                    : "the sizes differ");
        return false;
    }
    return true;
}

static int compare_psnr(const Frames& f, double min_psnr, double max_off)
{
    // 8% of 255.
    const int kOff = 20;
    double squares = 0;
    size_t off = 0, pixels = (size_t)f.width * f.height;
    for (size_t i = 0; i < pixels; i++) {
        bool far = false;
        for (int c = 0; c < 3; c++) {
            int d = (int)f.a[i * 4 + c] - (int)f.b[i * 4 + c];
            squares += (double)d * d;
            far = far || abs(d) > kOff;
        }
        off += far;
    }
    double mse = squares / (double)(pixels * 3);
    double psnr = mse > 0 ? 10.0 * log10(255.0 * 255.0 / mse) : 99.0;
    double percent = 100.0 * (double)off / (double)pixels;
    printf("psnr=%.2f off=%.3f%%\n", psnr, percent);
    return psnr >= min_psnr && percent <= max_off ? 0 : 1;
}

static int compare_box(const Frames& f, long x0, long y0, long w, long h, double min_inside)
{
    size_t outside = 0, inside = 0, box = 0;
    long left = (long)f.width, top = (long)f.height, right = -1, bottom = -1;
    for (long y = 0; y < (long)f.height; y++) {
        for (long x = 0; x < (long)f.width; x++) {
            size_t i = ((size_t)y * f.width + (size_t)x) * 4;
            bool in = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            bool changed = memcmp(f.a + i, f.b + i, 4) != 0;
            box += in;
            if (changed) {
                inside += in;
                outside += !in;
                left = x < left ? x : left;
                right = x > right ? x : right;
                top = y < top ? y : top;
                bottom = y > bottom ? y : bottom;
            }
        }
    }
    double percent = box > 0 ? 100.0 * (double)inside / (double)box : 0.0;
    printf("outside_changed=%zu inside_changed=%.2f%% changed_box=", outside, percent);
    if (right < 0)
        printf("none\n");
    else
        printf("%ld,%ld,%ldx%ld\n", left, top, right - left + 1, bottom - top + 1);
    return outside == 0 && box > 0 && percent >= min_inside ? 0 : 1;
}

// ---------------------------------------------------------------- entry

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "--only") == 0) {
        if (argc != 8 && argc != 9) {
            fprintf(stderr, "usage: framecompare --only X Y W H A.png B.png [MIN_INSIDE_PERCENT]\n");
            return 2;
        }
        Frames f;
        if (!load(argv[6], argv[7], &f))
            return 2;
        return compare_box(f, atol(argv[2]), atol(argv[3]), atol(argv[4]), atol(argv[5]),
                           argc == 9 ? atof(argv[8]) : 50.0);
    }
    if (argc != 3 && argc != 5) {
        fprintf(stderr,
                "usage: framecompare A.png B.png [MIN_PSNR MAX_OFF_PERCENT]\n"
                "       framecompare --only X Y W H A.png B.png [MIN_INSIDE_PERCENT]\n");
        return 2;
    }
    Frames f;
    if (!load(argv[1], argv[2], &f))
        return 2;
    return compare_psnr(f, argc == 5 ? atof(argv[3]) : 40.0, argc == 5 ? atof(argv[4]) : 1.0);
}

// framecompare A.png B.png [MIN_PSNR MAX_OFF_PERCENT]: compares two frames of
// the same size, RGB channels: PSNR in dB and the share of pixels with any
// channel off by more than 8% of full scale. Prints
// "psnr=P off=F%" and exits 1 when the PSNR is below MIN_PSNR (default 40)
// or the share above MAX_OFF_PERCENT (default 1), 2 when a file cannot be read
// or the sizes differ.

#include <lodepng.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        fprintf(stderr, "usage: framecompare A.png B.png [MIN_PSNR MAX_OFF_PERCENT]\n");
        return 2;
    }
    double min_psnr = argc == 5 ? atof(argv[3]) : 40.0;
    double max_off = argc == 5 ? atof(argv[4]) : 1.0;
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    unsigned aw = 0, ah = 0, bw = 0, bh = 0;
    unsigned ea = lodepng_decode32_file(&a, &aw, &ah, argv[1]);
    unsigned eb = lodepng_decode32_file(&b, &bw, &bh, argv[2]);
    if (ea != 0 || eb != 0 || aw != bw || ah != bh) {
        printf("framecompare: cannot compare %s and %s: %s\n", argv[1], argv[2],
               ea   ? lodepng_error_text(ea)
               : eb ? lodepng_error_text(eb)
                    : "the sizes differ");
        free(a);
        free(b);
        return 2;
    }
    // 8% of 255.
    const int kOff = 20;
    double squares = 0;
    size_t off = 0, pixels = (size_t)aw * ah;
    for (size_t i = 0; i < pixels; i++) {
        bool far = false;
        for (int c = 0; c < 3; c++) {
            int d = (int)a[i * 4 + c] - (int)b[i * 4 + c];
            squares += (double)d * d;
            far = far || abs(d) > kOff;
        }
        off += far;
    }
    free(a);
    free(b);
    double mse = squares / (double)(pixels * 3);
    double psnr = mse > 0 ? 10.0 * log10(255.0 * 255.0 / mse) : 99.0;
    double percent = 100.0 * (double)off / (double)pixels;
    printf("psnr=%.2f off=%.3f%%\n", psnr, percent);
    return psnr >= min_psnr && percent <= max_off ? 0 : 1;
}

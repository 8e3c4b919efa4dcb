#include "analysis/fft.h"

#include <cmath>

static bool power_of_two(int16_t n) { return n > 0 && (n & (n - 1)) == 0; }

static inline void swap_pair(float* re, float* im, int32_t a, int32_t b)
{
    float t = re[a];
    re[a] = re[b];
    re[b] = t;
    t = im[a];
    im[a] = im[b];
    im[b] = t;
}

// The reversed counter: r is the bit-reversed twin of i, both counting from
// 1; each pair of 0-based positions to exchange goes to `swap`, in order.
template <class Swap>
static void reversed_counter(int16_t n, Swap swap)
{
    int32_t r = 1;
    for (int32_t i = 1; i < n; i++) {
        if (r > i) swap(i - 1, r - 1);
        int32_t m = n / 2;
        while (m < r) {
            r -= m;
            m /= 2;
        }
        r += m;
    }
}

// The counter's branches cost more than the swaps, and its answer for the
// spectra's size never changes: its pairs are kept after the first run.
static const int16_t kept_size = 512;
static int16_t kept_from[kept_size / 2], kept_to[kept_size / 2];
static int16_t kept_swaps = -1;

void fft_permute(float* re, float* im, int16_t n)
{
    if (!power_of_two(n)) return;
    if (n != kept_size) {
        reversed_counter(n, [&](int32_t a, int32_t b) { swap_pair(re, im, a, b); });
        return;
    }
    if (kept_swaps < 0) {
        int16_t count = 0;
        reversed_counter(n, [&](int32_t a, int32_t b) {
            kept_from[count] = (int16_t)a;
            kept_to[count] = (int16_t)b;
            count++;
        });
        kept_swaps = count;
    }
    for (int16_t k = 0; k < kept_swaps; k++) swap_pair(re, im, kept_from[k], kept_to[k]);
}

void fft_forward(float* re, float* im, int16_t n)
{
    if (!power_of_two(n)) return;
    fft_permute(re, im, n);
    const double pi = 3.141592653589793;
    int stages = 0;
    for (int32_t k = n; k > 1; k /= 2) stages++;
    for (int s = 0; s < stages; s++) {
        int32_t le = 1 << (s + 1);
        int32_t h = le / 2;
        // One sine and cosine per stage; the group twiddles are powers of w
        // built by repeated single-precision multiplication.
        double a = (pi / le) * 2.0;
        float wr = (float)std::cos(a);
        float wi = (float)-std::sin(a);
        float ur = 1.0f, ui = 0.0f;
        for (int32_t j = 0; j < h; j++) {
            for (int32_t i = j; i < n; i += le) {
                int32_t p = i + h;
                float rp = re[p], ip = im[p], ri = re[i], ii = im[i];
                float tr = rp * ur - ip * ui;
                float ti = ip * ur + rp * ui;
                re[p] = ri - tr;
                im[p] = ii - ti;
                re[i] = ri + tr;
                im[i] = ii + ti;
            }
            float nr = ur * wr - ui * wi;
            float ni = ui * wr + ur * wi;
            ur = nr;
            ui = ni;
        }
    }
}

void fft_magnitude(const float* re, const float* im, int16_t n, float* out)
{
    for (int32_t k = 0; k < n; k++) {
        double r = re[k], i = im[k];
        out[k] = (float)std::sqrt(r * r + i * i);
    }
}

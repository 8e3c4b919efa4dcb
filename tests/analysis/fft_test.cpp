// The FFT against a plain double-precision DFT, and its known cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "analysis/fft.h"

namespace {

const double pi = 3.141592653589793;

// Reference transform straight from the definition, O(n²) and unscaled, with the forward sign
// exp(-2πi·jk/n). It accumulates in double, so its own rounding is negligible beside the
// single-precision result under test. `im` must be at least as long as `re`.
std::vector<std::complex<double>> dft(const std::vector<float>& re, const std::vector<float>& im)
{
    size_t n = re.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; k++) {
        std::complex<double> s = 0;
        for (size_t j = 0; j < n; j++) {
            // The exponential repeats every n steps, so j * k is reduced first and the angle stays
            // within one turn, where cos and sin lose least precision. For n = 512 and j = k =
            // 511, 261121 % 512 leaves 1.
            double a = -2.0 * pi * (double)((j * k) % n) / (double)n;
            s += std::complex<double>(re[j], im[j]) * std::complex<double>(std::cos(a), std::sin(a));
        }
        out[k] = s;
    }
    return out;
}

// Bit b of k lands at bit bits - 1 - b: with 9 bits, 1 becomes 256 and 3 becomes 384. With 0 bits
// the loop never runs and the result is 0, the only index there is.
int reverse_bits(int k, int bits)
{
    int r = 0;
    for (int b = 0; b < bits; b++) r |= ((k >> b) & 1) << (bits - 1 - b);
    return r;
}

TEST(Fft, AgreesWithADirectTransformOnRandomInput)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 gen(12345);
    // clang-format off
    struct { float lo, hi; bool complex_input; } inputs[] = {
        {-128.0f, 127.0f, false}, {-1.0f, 1.0f, true}, {-30000.0f, 30000.0f, true}};
    // clang-format on
    for (auto in : inputs) {
        std::uniform_real_distribution<float> value(in.lo, in.hi);
        for (int round = 0; round < 3; round++) {
            std::vector<float> re(512), im(512, 0.0f);
            for (auto& v : re) v = value(gen);
            if (in.complex_input)
                for (auto& v : im) v = value(gen);
            // The reference must be taken first, because fft_forward overwrites both arrays with
            // the result.
            auto expected = dft(re, im);
            fft_forward(re.data(), im.data(), 512);
            double largest = 0;
            for (auto& x : expected) largest = std::max(largest, std::abs(x));
            for (int k = 0; k < 512; k++) {
                double err = std::abs(std::complex<double>(re[k], im[k]) - expected[k]);
                // Rounding error grows with the input, so the bound is relative to the largest
                // bin; one absolute limit could not serve both the ±1 and the ±30000 ranges.
                ASSERT_LE(err, 1e-3 * largest) << "bin " << k << ", range " << in.hi << ", round " << round;
            }
        }
    }
}

TEST(Fft, PermutationAloneReversesTheIndexBits)
{
    std::vector<float> re(512), im(512);
    // The offset of 1000 keeps the two arrays' values apart, so an entry that strayed from one
    // into the other would show.
    for (int k = 0; k < 512; k++) re[k] = (float)k, im[k] = (float)(1000 + k);
    fft_permute(re.data(), im.data(), 512);
    EXPECT_EQ(re[1], 256.0f);
    EXPECT_EQ(re[3], 384.0f);
    for (int k = 0; k < 512; k++) {
        int from = reverse_bits(k, 9);
        ASSERT_EQ(re[k], (float)from) << "position " << k;
        ASSERT_EQ(im[k], (float)(1000 + from)) << "position " << k << ": the pair must move together";
    }

    // Small sizes, including n = 1, which leaves everything as it was.
    for (int bits = 0; bits <= 4; bits++) {
        int n = 1 << bits;
        std::vector<float> r(n), i(n, 0.0f);
        for (int k = 0; k < n; k++) r[k] = (float)k;
        fft_permute(r.data(), i.data(), (int16_t)n);
        for (int k = 0; k < n; k++) EXPECT_EQ(r[k], (float)reverse_bits(k, bits)) << "n " << n << " position " << k;
    }
}

TEST(Fft, SizeOneAndSizesThatAreNoPowerOfTwoLeaveTheArrays)
{
    for (int16_t n : {1, 0, -4, 3, 12, 500}) {
        std::vector<float> re(512), im(512);
        // The values vary from entry to entry, so even a lone swap of unequal neighbours breaks
        // the comparison with the copies.
        for (int k = 0; k < 512; k++) re[k] = (float)(k * 3 % 17), im[k] = (float)(k % 5);
        auto re0 = re, im0 = im;
        fft_forward(re.data(), im.data(), n);
        EXPECT_EQ(re, re0) << "n " << n;
        EXPECT_EQ(im, im0) << "n " << n;
    }
}

TEST(Fft, ConstantInputReachesBinZeroOnly)
{
    // clang-format off
    struct { float re, im; } constants[] = {{3.0f, 0.0f}, {-128.0f, 0.0f}, {0.0f, 512.0f}, {-128.0f, 512.0f}};
    // clang-format on
    for (auto c : constants) {
        std::vector<float> re(512, c.re), im(512, c.im), mag(512);
        fft_forward(re.data(), im.data(), 512);
        // Exact comparison works because these sums are whole numbers a float holds exactly, such
        // as 512 * -128 = -65536.
        EXPECT_EQ(re[0], 512.0f * c.re);
        EXPECT_EQ(im[0], 512.0f * c.im);
        for (int k = 1; k < 512; k++) {
            ASSERT_EQ(re[k], 0.0f) << "bin " << k << " for " << c.re << " + i" << c.im;
            ASSERT_EQ(im[k], 0.0f) << "bin " << k << " for " << c.re << " + i" << c.im;
        }
        fft_magnitude(re.data(), im.data(), 512, mag.data());
        EXPECT_FLOAT_EQ(mag[0], std::hypot(512.0f * c.re, 512.0f * c.im));
    }
}

TEST(Fft, RealInputGivesMirroredMagnitudes)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> sample(-128, 127);
    std::vector<float> re(512), im(512, 0.0f), mag(512);
    for (auto& v : re) v = (float)sample(gen);
    fft_forward(re.data(), im.data(), 512);
    // Copies taken between the two calls show that fft_magnitude leaves its inputs alone.
    auto re_after = re, im_after = im;
    fft_magnitude(re.data(), im.data(), 512, mag.data());
    EXPECT_EQ(re, re_after);
    EXPECT_EQ(im, im_after);
    float largest = *std::max_element(mag.begin(), mag.end());
    // For real input, bin 512 - k is the conjugate of bin k, so 1 pairs with 511 and 256 with
    // itself. Bin 0 is left out because its partner would be index 512, past the end.
    for (int k = 1; k < 512; k++) ASSERT_NEAR(mag[k], mag[512 - k], 1e-5f * largest) << "bin " << k;
}

TEST(Fft, OnBinSineAndCosine)
{
    // Amplitude 100 on bin 8: n * A / 2 = 25600 in bins 8 and 504.
    for (bool sine : {true, false}) {
        std::vector<float> re(512), im(512, 0.0f), mag(512);
        for (int j = 0; j < 512; j++) {
            // Exactly eight whole cycles fit into 512 samples, so the tone falls on one bin and
            // its mirror, 512 - 8 = 504.
            double a = 2.0 * pi * 8 * j / 512;
            re[j] = (float)(100.0 * (sine ? std::sin(a) : std::cos(a)));
        }
        fft_forward(re.data(), im.data(), 512);
        fft_magnitude(re.data(), im.data(), 512, mag.data());
        EXPECT_NEAR(mag[8], 25600.0f, 0.5f) << (sine ? "sine" : "cosine");
        EXPECT_NEAR(mag[504], 25600.0f, 0.5f) << (sine ? "sine" : "cosine");
        // The sign convention: a cosine is real positive in bin 8, a sine negative imaginary.
        if (sine) {
            // Only the sine reveals the exponent's sign: with the opposite one this would be
            // +25600, while the cosine and all the magnitudes would stay the same.
            EXPECT_NEAR(im[8], -25600.0f, 0.5f);
        } else {
            EXPECT_NEAR(re[8], 25600.0f, 0.5f);
        }
        // Leakage stays at single-precision rounding, 1e-5 of the peak.
        for (int k = 0; k < 512; k++) {
            if (k == 8 || k == 504) continue;
            ASSERT_LT(mag[k], 0.25f) << "bin " << k;
        }
    }
}

TEST(Fft, MagnitudeRoundsOnceFromDoublePrecision)
{
    // 3-4-5 exactly; and values whose squares overflow a float.
    const float re[] = {3.0f, -3e20f, 0.0f, 1e-30f};
    const float im[] = {4.0f, 4e20f, -2.5f, 0.0f};
    float out[4];
    fft_magnitude(re, im, 4, out);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_FLOAT_EQ(out[1], 5e20f);
    EXPECT_EQ(out[2], 2.5f);
    EXPECT_FLOAT_EQ(out[3], 1e-30f);
}

}  // namespace

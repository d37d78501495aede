// The windows and the transform of the analysis against numpy and scipy, against the
// straightforward radix-2 transform of one signal at a time, and against the published
// figures of the common windows.
#include "AnalysisReference.h"

#include "editor/analysis/AnalysisWindows.h"
#include "editor/analysis/SpectrumTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The magnitudes of one real signal, as a plain radix-2 decimation in time computes them:
    windowed, bit-reversed, butterflies of size 2 .. n with twiddle exp (-2 pi i k / n) at
    k n / size; hypot over the window's sum, doubled but at bins 0 and n/2. In double. */
std::vector<double> plainMagnitudes (const std::vector<float>& x, int windowType)
{
    const int n = (int) x.size();
    std::vector<std::complex<double>> a ((size_t) n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // The window value is rounded to float before weighting each sample, while the sum is kept
        // in double.
        const double w = (float) Ui::AnalysisWindows::coefficient (windowType, i, n);
        sum += Ui::AnalysisWindows::coefficient (windowType, i, n);
        a[(size_t) i] = x[(size_t) i] * w;
    }

    // This puts the samples into bit-reversed order: j is incremented with a reversed carry, and
    // each pair swaps once since only i < j swaps.
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[(size_t) i], a[(size_t) j]);
    }

    for (int size = 2; size <= n; size *= 2)
        for (int start = 0; start < n; start += size)
            for (int k = 0; k < size / 2; ++k)
            {
                // k * (n / size) steps through the n-th roots of unity at the stride of this
                // stage, reaching k itself at size n.
                const double angle = -2.0 * pi * (k * (n / size)) / n;
                const auto t = std::polar (1.0, angle) * a[(size_t) (start + k + size / 2)];
                const auto u = a[(size_t) (start + k)];
                a[(size_t) (start + k)] = u + t;
                a[(size_t) (start + k + size / 2)] = u - t;
            }

    std::vector<double> m ((size_t) (n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        m[(size_t) k] = std::abs (a[(size_t) k]) / std::max (sum, 1e-6) * (k == 0 || k == n / 2 ? 1.0 : 2.0);
    return m;
}

struct Spectra
{
    std::vector<float> output, debug;
};

Spectra transform (const std::vector<float>& output, const std::vector<float>* debug, int windowType)
{
    Ui::SpectrumTransform fft;
    fft.prepare ((int) output.size(), windowType);
    // Every bin is filled with -1 first, so a bin the transform leaves unwritten stays visible.
    Spectra s { std::vector<float> (output.size() / 2 + 1, -1.0f), std::vector<float> (output.size() / 2 + 1, -1.0f) };
    fft.magnitudes (output.data(), debug != nullptr ? debug->data() : nullptr, s.output.data(), s.debug.data());
    return s;
}

template <typename A, typename B>
double largestDifference (const A& a, const B& b)
{
    double largest = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
        largest = std::max (largest, std::abs ((double) a[k] - (double) b[k]));
    return largest;
}

double peakOf (const std::vector<double>& m) { return *std::max_element (m.begin(), m.end()); }

std::vector<float> sine (int n, double bin, double amplitude = 1.0, double phase = 0.0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * bin * i / n + phase));
    return x;
}

double decibels (double v) { return 20.0 * std::log10 (v); }
} // namespace

TEST (AnalysisWindows, AreScipysWindowsWithin1e6AtBothSizes)
{
    const auto& lines = AnalysisReference::lines ("window");
    // Types 0 to 13 at 256 points would give 3584 lines, so a count above that requires the second
    // size.
    ASSERT_GT (lines.size(), 14u * 256u);

    for (const auto& words : lines)
    {
        // Each line holds type, size, index and the reference coefficient.
        const int type = std::stoi (words[0]), n = std::stoi (words[1]), i = std::stoi (words[2]);
        ASSERT_NEAR (Ui::AnalysisWindows::coefficient (type, i, n), std::stod (words[3]), 1e-6)
            << Ui::AnalysisWindows::getName (type) << " of " << n << " at " << i;
    }
}

TEST (AnalysisWindows, AreNamedInTheMenusOrderAndFillTheirFloatCoefficientsWithTheirSum)
{
    EXPECT_STREQ (Ui::AnalysisWindows::getName (0), "Rectangular");
    EXPECT_STREQ (Ui::AnalysisWindows::getName (1), "Hann");
    EXPECT_STREQ (Ui::AnalysisWindows::getName (12), "Blackman-Nuttall");
    EXPECT_STREQ (Ui::AnalysisWindows::getName (13), "Flat Top");

    std::vector<float> w (2048);
    // 2047 × 0.5 is the sum of a symmetric Hann window of 2048, whose first value is zero and
    // whose middle value lies within 1e-6 of one.
    EXPECT_NEAR (Ui::AnalysisWindows::fill (1, w.data(), 2048), 2047 * 0.5, 1e-9);
    EXPECT_EQ (w[0], 0.0f);
    EXPECT_NEAR (w[1024], 1.0f, 1e-6);
}

TEST (SpectrumTransform, MatchesNumpysMagnitudesWithin1e5OfThePeak)
{
    const auto& lines = AnalysisReference::lines ("spectrum");
    ASSERT_EQ (lines.size(), 20u);

    for (const auto& words : lines)
    {
        const auto& name = words[0];
        const int type = std::stoi (words[1]), n = std::stoi (words[2]);
        std::vector<double> expected;
        for (size_t k = 3; k < words.size(); ++k)
            expected.push_back (std::stod (words[k]));
        ASSERT_EQ ((int) expected.size(), n / 2 + 1);

        const auto x = AnalysisReference::signal (name, n);
        // Alone, and as the debug signal beside another output: both halves of the shared
        // transform give the same figures.
        const auto alone = transform (x, nullptr, type);
        const auto other = sine (n, 17.3, 0.7);
        const auto asDebug = transform (other, &x, type);

        // The tolerance is tied to the peak, so near-empty bins are held to an absolute error
        // instead of a relative one.
        const double tolerance = 1e-5 * peakOf (expected);
        EXPECT_LE (largestDifference (alone.output, expected), tolerance) << name << ", window " << type;
        EXPECT_LE (largestDifference (asDebug.debug, expected), tolerance)
            << name << ", window " << type << " as debug";
        // Without a debug signal, every debug bin must be overwritten from -1 to zero.
        EXPECT_TRUE (std::all_of (alone.debug.begin(), alone.debug.end(), [] (float v) { return v == 0.0f; }));
    }
}

TEST (SpectrumTransform, GivesThePlainRadix2TransformsFiguresWithin1e6OfThePeakUpTo65536)
{
    // The fixed seed makes the noise the same on every run.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const int n : { 256, 2048, 65536 })
        for (const int type : { 1, 11, 13 })
        {
            // n / 9.7 bins is off the grid, so the output leaks into every bin.
            auto output = sine (n, n / 9.7, 0.8);
            std::vector<float> debug ((size_t) n);
            for (auto& v : debug)
                v = 0.3f * noise (random);

            const auto alone = transform (output, nullptr, type);
            const auto both = transform (output, &debug, type);
            const auto plainOutput = plainMagnitudes (output, type);
            const auto plainDebug = plainMagnitudes (debug, type);

            EXPECT_LE (largestDifference (alone.output, plainOutput), 1e-6 * peakOf (plainOutput))
                << n << ", window " << type;
            // Two signals share one transform, and its rounding: within 1e-6 of its peak.
            const double peak = std::max (peakOf (plainOutput), peakOf (plainDebug));
            EXPECT_LE (largestDifference (both.output, plainOutput), 1e-6 * peak) << n << ", window " << type;
            EXPECT_LE (largestDifference (both.debug, plainDebug), 1e-6 * peak) << n << ", window " << type;
        }
}

TEST (SpectrumTransform, ReadsTheCommonWindowsPublishedFigures)
{
    constexpr int n = 4096;
    struct Case
    {
        int type;
        double halfBinLossDb, tolerance;
    };
    // Scalloping loss of a sine half-way between two bins.
    for (const auto& c :
         { Case { 1, -1.42, 0.005 }, Case { 9, -1.10, 0.005 }, Case { 11, -0.83, 0.005 }, Case { 13, -0.016, 0.005 } })
    {
        // A unit sine exactly on bin 300 must read 1.0 there after dividing by the window sum and
        // doubling.
        const auto centred = transform (sine (n, 300.0), nullptr, c.type);
        EXPECT_NEAR (centred.output[300], 1.0, 5e-4) << Ui::AnalysisWindows::getName (c.type);

        const auto halfBin = transform (sine (n, 300.5), nullptr, c.type);
        // A sine half-way between bins splits between bins 300 and 301, and the larger of the two
        // gives the loss in decibels.
        EXPECT_NEAR (decibels (std::max (halfBin.output[300], halfBin.output[301])), c.halfBinLossDb, c.tolerance)
            << Ui::AnalysisWindows::getName (c.type);
    }

    // Equivalent noise bandwidth in bins: n sum (w^2) / (sum w)^2.
    const auto bandwidth = [] (int type) {
        double sum = 0.0, squares = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double w = Ui::AnalysisWindows::coefficient (type, i, n);
            sum += w;
            squares += w * w;
        }
        return n * squares / (sum * sum);
    };
    EXPECT_NEAR (bandwidth (1), 1.50, 0.005);
    EXPECT_NEAR (bandwidth (11), 2.00, 0.005);
}

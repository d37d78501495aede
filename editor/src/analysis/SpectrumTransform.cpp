#include "editor/analysis/SpectrumTransform.h"

#include "editor/analysis/AnalysisWindows.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

#include <immintrin.h>

namespace Ui
{
namespace
{
// One group of a stage: m neighbouring butterflies that share a factor, four at a time (m
// is a multiple of 4; the build's optimisation level need not vectorise this on its own).
inline void butterflies (const float* ar, const float* ai, const float* br, const float* bi, float* sumR, float* sumI,
                         float* differenceR, float* differenceI, float wr, float wi, int m) noexcept
{
    const __m128 factorR = _mm_set1_ps (wr), factorI = _mm_set1_ps (wi);
    for (int k = 0; k < m; k += 4)
    {
        const __m128 xr = _mm_loadu_ps (ar + k), xi = _mm_loadu_ps (ai + k);
        const __m128 yr = _mm_loadu_ps (br + k), yi = _mm_loadu_ps (bi + k);
        const __m128 dr = _mm_sub_ps (xr, yr), di = _mm_sub_ps (xi, yi);
        _mm_storeu_ps (sumR + k, _mm_add_ps (xr, yr));
        _mm_storeu_ps (sumI + k, _mm_add_ps (xi, yi));
        _mm_storeu_ps (differenceR + k, _mm_sub_ps (_mm_mul_ps (factorR, dr), _mm_mul_ps (factorI, di)));
        _mm_storeu_ps (differenceI + k, _mm_add_ps (_mm_mul_ps (factorR, di), _mm_mul_ps (factorI, dr)));
    }
}
} // namespace

void SpectrumTransform::prepare (int n, int type)
{
    jassert (n >= 4 && juce::isPowerOfTwo (n));

    size = n;
    windowType = type;
    window.resize ((size_t) n);
    windowSum = AnalysisWindows::fill (type, window.data(), n);
    real.assign ((size_t) n, 0.0f);
    imaginary.assign ((size_t) n, 0.0f);
    spareReal.assign ((size_t) n, 0.0f);
    spareImaginary.assign ((size_t) n, 0.0f);

    // The factors exp (-2 pi i j / (2l)) of the stage of l groups, one table per stage so
    // that each stage reads its factors in order.
    twiddleReal.assign ((size_t) n, 0.0f);
    twiddleImaginary.assign ((size_t) n, 0.0f);
    for (int half = 1; half < n; half *= 2)
        for (int j = 0; j < half; ++j)
        {
            const double angle = -juce::MathConstants<double>::pi * j / half;
            twiddleReal[(size_t) (half + j)] = (float) std::cos (angle);
            twiddleImaginary[(size_t) (half + j)] = (float) std::sin (angle);
        }
}

std::pair<const float*, const float*> SpectrumTransform::transform() noexcept
{
    // Decimation in frequency that sorts itself (Stockham): each stage reads one buffer and
    // writes the other in order, so no stage and no bit-reversal permutation jumps through
    // memory, and the result comes out in natural order.
    float* xr = real.data();
    float* xi = imaginary.data();
    float* yr = spareReal.data();
    float* yi = spareImaginary.data();

    for (int l = size / 2, m = 1; l >= 1; l /= 2, m *= 2)
    {
        const float* wr = twiddleReal.data() + l;
        const float* wi = twiddleImaginary.data() + l;

        if (m < 4)
        {
            for (int j = 0; j < l; ++j)
                for (int k = 0; k < m; ++k)
                {
                    const int a = j * m + k, b = a + l * m, sum = 2 * j * m + k, difference = sum + m;
                    const float dr = xr[a] - xr[b], di = xi[a] - xi[b];
                    yr[sum] = xr[a] + xr[b];
                    yi[sum] = xi[a] + xi[b];
                    yr[difference] = wr[j] * dr - wi[j] * di;
                    yi[difference] = wr[j] * di + wi[j] * dr;
                }
        }
        else
        {
            for (int j = 0; j < l; ++j)
            {
                const int from = j * m, to = 2 * j * m;
                butterflies (xr + from, xi + from, xr + from + l * m, xi + from + l * m, yr + to, yi + to, yr + to + m,
                             yi + to + m, wr[j], wi[j], m);
            }
        }

        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    return { xr, xi };
}

void SpectrumTransform::magnitudes (const float* output, const float* debug, float* outputMagnitudes,
                                    float* debugMagnitudes) noexcept
{
    const int n = size;
    const float* w = window.data();

    for (int i = 0; i < n; ++i)
        real[(size_t) i] = output[i] * w[i];
    if (debug != nullptr)
        for (int i = 0; i < n; ++i)
            imaginary[(size_t) i] = debug[i] * w[i];
    else
        std::fill (imaginary.begin(), imaginary.end(), 0.0f);

    const auto [re, im] = transform();

    const float scale = (float) (1.0 / std::max (windowSum, 1e-6));
    const int last = n / 2;

    if (debug == nullptr)
    {
        for (int k = 0; k <= last; ++k)
            outputMagnitudes[k] = std::sqrt (re[k] * re[k] + im[k] * im[k]) * scale
                * (k == 0 || k == last ? 1.0f : 2.0f);
        std::fill_n (debugMagnitudes, last + 1, 0.0f);
        return;
    }

    // (The magnitudes are the plain root of the squares: nothing here comes near float's
    // range, so hypot's scaling would only cost time.)
    // Z = X + iY of two real signals: X[k] = (Z[k] + conj Z[n-k]) / 2 and
    // Y[k] = (Z[k] - conj Z[n-k]) / 2i, whose magnitudes need no division by i.
    for (int k = 0; k <= last; ++k)
    {
        const int mirror = (n - k) & (n - 1);
        const float a = re[k], b = im[k], c = re[mirror], d = im[mirror];
        const float gain = scale * (k == 0 || k == last ? 0.5f : 1.0f);
        outputMagnitudes[k] = std::sqrt ((a + c) * (a + c) + (b - d) * (b - d)) * gain;
        debugMagnitudes[k] = std::sqrt ((a - c) * (a - c) + (b + d) * (b + d)) * gain;
    }
}
} // namespace Ui

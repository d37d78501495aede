/*
 * Computes window-function coefficients for spectrum analysis, selected by an index that also
 * picks a display name. x runs from 0 to 1 across the window and reaches both ends, so every
 * window is symmetric. fill writes the n coefficients into a float array and returns their sum in
 * double precision, so callers can scale magnitudes by the window's total gain.
 */
#include "editor/analysis/AnalysisWindows.h"

#include <cmath>

namespace Ui
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

const char* const names[AnalysisWindows::count] = {
    "Rectangular",          "Hann",     "Hamming",       "Cosine",   "Lanczos", "Zero-end Triangle",
    "Nonzero-end Triangle", "Gaussian", "Bartlett-Hann", "Blackman", "Nuttall", "Blackman-Harris",
    "Blackman-Nuttall",     "Flat Top"
};

// A cosine series with alternating signs. Each later term has twice, three times and four times
// the frequency of the first.
double cosineSum (double x, double a0, double a1, double a2, double a3, double a4 = 0.0) noexcept
{
    return a0 - a1 * std::cos (2.0 * pi * x) + a2 * std::cos (4.0 * pi * x) - a3 * std::cos (6.0 * pi * x)
        + a4 * std::cos (8.0 * pi * x);
}
} // namespace

// Any out-of-range type gets the first name.
const char* AnalysisWindows::getName (int type) noexcept { return type >= 0 && type < count ? names[type] : names[0]; }

double AnalysisWindows::coefficient (int type, int i, int n) noexcept
{
    // With n of 0 or 1, last would be 0 and x would divide by zero.
    if (n <= 1)
        return 1.0;

    const double last = (double) (n - 1);
    const double x = i / last;
    const double fromCentre = std::abs (i - last / 2.0);

    switch (type)
    {
        case 1: return 0.5 * (1.0 - std::cos (2.0 * pi * x));
        case 2: return 0.54 - 0.46 * std::cos (2.0 * pi * x);
        case 3: return std::sin (pi * x);
        case 4:
        {
            const double h = 2.0 * x - 1.0;
            // For odd n the middle sample gives h exactly 0, which would be 0/0 without this
            // check.
            return h == 0.0 ? 1.0 : std::sin (pi * h) / (pi * h);
        }
        // The triangle reaches 0 at both ends. For n = 5: last is 4, so i = 0 gives 0.5 * (2 - 2)
        // = 0 and i = 2 gives 1.
        case 5: return (2.0 / last) * (last / 2.0 - fromCentre);
        // The triangle is measured against n instead of last, so the ends stay above zero. For n =
        // 5, i = 0 gives 0.4 * (2.5 - 2) = 0.2.
        case 6: return (2.0 / n) * (n / 2.0 - fromCentre);
        case 7:
        {
            // The Gaussian's width is 0.4 of the half-length, so u is ±2.5 at the ends and the
            // value there is exp(-3.125), about 0.044.
            const double u = (i - last / 2.0) / (0.4 * last / 2.0);
            return std::exp (-0.5 * u * u);
        }
        case 8: return 0.62 - 0.48 * std::abs (x - 0.5) - 0.38 * std::cos (2.0 * pi * x);
        case 9: return cosineSum (x, 0.42, 0.5, 0.08, 0.0);
        case 10: return cosineSum (x, 0.355768, 0.487396, 0.144232, 0.012604);
        case 11: return cosineSum (x, 0.35875, 0.48829, 0.14128, 0.01168);
        case 12: return cosineSum (x, 0.3635819, 0.4891775, 0.1365995, 0.0106411);
        // At the centre every cosine term adds, so the peak is 1 + 1.93 + 1.29 + 0.388 + 0.032 =
        // 4.64 rather than 1.
        case 13: return cosineSum (x, 1.0, 1.93, 1.29, 0.388, 0.032);
        // Type 0 and any unknown type give a flat window.
        default: return 1.0;
    }
}

double AnalysisWindows::fill (int type, float* coefficients, int n) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double c = coefficient (type, i, n);
        coefficients[i] = (float) c;
        sum += c;
    }
    return sum;
}
} // namespace Ui

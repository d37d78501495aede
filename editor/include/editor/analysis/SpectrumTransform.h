// The windowed transform behind the spectrum and sonogram: the magnitudes of one or two real
// signals of a power-of-two size, normalised by the window's sum so that a full-scale sine
// centred on a bin reads 1. The two signals (output and debug) go through one complex
// transform, the output as its real part and the debug signal as its imaginary part, and
// are told apart by the symmetry of real signals' spectra: half the work of two transforms.
#pragma once

#include <utility>
#include <vector>

namespace Ui
{
class SpectrumTransform
{
public:
    /** Sizes everything for n (a power of two, at least 4) and window `type`: the only
        place that allocates. */
    void prepare (int n, int windowType);

    int getSize() const noexcept { return size; }
    int getWindowType() const noexcept { return windowType; }
    double getWindowSum() const noexcept { return windowSum; }
    const float* getWindow() const noexcept { return window.data(); }

    /** Magnitudes of bins 0 .. n/2 of `output` (n samples) into outputMagnitudes, and of
        `debug` into debugMagnitudes, or zeros there when debug is null: hypot (re, im) over
        the window's sum, doubled but at bins 0 and n/2. */
    void magnitudes (const float* output, const float* debug, float* outputMagnitudes, float* debugMagnitudes) noexcept;

private:
    /** Transforms the work buffer in place of its first planes; returns the planes that
        hold the result (the work or the spare ones, as the stages' count falls). */
    std::pair<const float*, const float*> transform() noexcept;

    int size = 0, windowType = -1;
    double windowSum = 0.0;
    std::vector<float> window;
    std::vector<float> real, imaginary;               // the work buffer, in two planes
    std::vector<float> spareReal, spareImaginary;     // where each stage writes, in turn
    std::vector<float> twiddleReal, twiddleImaginary; // stage of l butterflies at [l, 2l)
};
} // namespace Ui

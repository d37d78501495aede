// The FFT windows an analysis view offers, by menu index: the published formulas, worked
// out in double and handed over as float coefficients.
#pragma once

#include <juce_core/juce_core.h>

namespace Ui
{
class AnalysisWindows
{
public:
    static constexpr int count = 14;

    /** The menu name of window `type` (0 .. count - 1). */
    static const char* getName (int type) noexcept;

    /** Coefficient i of the size-n window `type` (an unknown type is rectangular). */
    static double coefficient (int type, int i, int n) noexcept;

    /** Fills n coefficients of window `type`; returns their sum (in double). */
    static double fill (int type, float* coefficients, int n) noexcept;
};
} // namespace Ui

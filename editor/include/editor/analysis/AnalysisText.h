// The number texts of the analysis views: axis labels, the information line and the hover
// readout. Written with std::to_chars, so a host's LC_NUMERIC (a decimal comma) never
// reaches them.
#pragma once

#include <juce_core/juce_core.h>

namespace Ui
{
class AnalysisText
{
public:
    /** |value| x 10^d + 0.5 truncated, with exactly d decimals (1 to 3) and a minus sign when
        value is below 0: halves round away from zero, and -0.04 with 1 decimal is "-0.0". */
    static juce::String fixed (double value, int decimals);

    /** With 1 or 2 decimals the fixed text, with 0 the shortest general form of at most 6
        significant digits; then trailing zeros and a trailing point dropped, "-0" as "0". */
    static juce::String number (double value, int decimals);

    /** An axis label: "1.5k" at or above 1000 Hz, else the number ("440.123"). */
    static juce::String frequencyLabel (double hz);
    /** The readout's form: "1.5 kHz" or "440.123 Hz". */
    static juce::String frequencyReadout (double hz);
};
} // namespace Ui

/*
 * Turns numbers into short label text for the analysis views. writeFixed rounds to one to three
 * decimals using integer arithmetic. writeGeneral uses std::to_chars with six significant digits.
 * trimmed then strips trailing fractional zeros and turns a lone "-0" into "0". number uses fixed
 * form for one or two decimals and general form otherwise, and the frequency helpers switch to
 * kilo units from 1000 Hz.
 */
#include "editor/analysis/AnalysisText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace Ui
{
namespace
{
juce::String trimmed (char* text, size_t length)
{
    // Zeros are stripped only after a '.', so "100" keeps its zeros while "12.50" becomes "12.5"
    // and "3.00" becomes "3".
    if (std::memchr (text, '.', length) != nullptr)
    {
        while (length > 0 && text[length - 1] == '0')
            --length;
        if (length > 0 && text[length - 1] == '.')
            --length;
    }

    // Trimming "-0.00" leaves "-0", which is shown as "0".
    if (length == 2 && text[0] == '-' && text[1] == '0')
        return "0";
    return juce::String (text, length);
}

size_t writeGeneral (double value, char* text, size_t capacity)
{
    const auto written = std::to_chars (text, text + capacity, value, std::chars_format::general, 6);
    // On failure the length is 0, so the caller builds an empty string.
    return written.ec == std::errc() ? (size_t) (written.ptr - text) : 0;
}

/** The fixed text into text; its length. Values too large for a 64-bit count of
    hundredths take the general form. */
size_t writeFixed (double value, int decimals, char* text, size_t capacity)
{
    decimals = juce::jlimit (1, 3, decimals);
    const double scale = decimals == 1 ? 10.0 : (decimals == 2 ? 100.0 : 1000.0);
    // Adding 0.5 rounds the magnitude half away from zero: 1.25 at one decimal gives 12.5 + 0.5 =
    // 13, so whole is 1 and part is 3, giving "1.3".
    const double scaled = std::abs (value) * scale + 0.5;
    // The 9e18 limit stays below 2^63, so the cast to unsigned long long is always in range.
    if (! std::isfinite (scaled) || scaled >= 9.0e18)
        return writeGeneral (value, text, capacity);

    const auto count = (unsigned long long) scaled;
    const auto whole = count / (unsigned long long) scale;
    auto part = count % (unsigned long long) scale;

    size_t n = 0;
    // The sign comes from value and not from the rounded count, so -0.004 at two decimals gives
    // "-0.00".
    if (value < 0.0)
        text[n++] = '-';
    n = (size_t) (std::to_chars (text + n, text + capacity, whole).ptr - text);
    text[n++] = '.';
    // Digits are written right to left, so a part of 5 at two decimals becomes "05".
    for (int d = decimals; --d >= 0;)
    {
        text[n + (size_t) d] = (char) ('0' + part % 10);
        part /= 10;
    }
    return n + (size_t) decimals;
}
} // namespace

// Unlike number, the trailing zeros are kept here.
juce::String AnalysisText::fixed (double value, int decimals)
{
    char text[64];
    return juce::String (text, writeFixed (value, decimals, text, sizeof text));
}

juce::String AnalysisText::number (double value, int decimals)
{
    char text[64];
    const auto length = decimals == 1 || decimals == 2 ? writeFixed (value, decimals, text, sizeof text)
                                                       : writeGeneral (value, text, sizeof text);
    return trimmed (text, length);
}

juce::String AnalysisText::frequencyLabel (double hz)
{
    // For example, 440 gives "440", 1500 gives "1.5k", and 2000 gives "2.0", trimmed to "2k".
    return hz >= 1000.0 ? number (hz / 1000.0, 1) + "k" : number (hz, 0);
}

juce::String AnalysisText::frequencyReadout (double hz)
{
    return hz >= 1000.0 ? number (hz / 1000.0, 1) + " kHz" : number (hz, 0) + " Hz";
}
} // namespace Ui

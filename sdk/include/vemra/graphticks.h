// The ticks and end labels of one axis of a graph view, over a range that Graph::getAxes
// completed. An axis whose ends are both multiples of a quarter of pi gets a tick every
// quarter of pi and labels such as "-3π/4"; any other axis gets ticks on the whole multiples
// of a power of ten chosen from its length, and labels printed with two decimals.
//
// Numbers are written with std::to_chars, which ignores the C locale: a host that set a
// decimal comma must not turn "0.50" into "0,50", which no trailing-zero rule would trim.
//
// The ticks are computed, never counted out one by one, so a huge range costs no more than a
// small one: decimal ticks number at most 34 for the spreads the views use (and never more
// than maxTicks), and quarter-pi ticks are used only up to 500 quarters from 0 (125 pi):
// from about 4e9 quarters on, every double would pass the 1e-6 test.
#pragma once

#include "array.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vemra
{
struct GraphTicks
{
    static constexpr double quarterPi = 3.14159265358979323846 / 4;
    static constexpr double largestQuarter = 500;
    static constexpr int maxTicks = 1001;

    bool pi = false; // ticks every quarter of pi; labels in the pi format
    int count = 0;   // ticks at first + i x step for i = 0 to count - 1
    double first = 0, step = 0;
    double low = 0, high = 0; // label values: the first and last tick, or the ends without ticks

    using Label = Text<320>; // wide enough for two decimals of any finite double
    static constexpr int maxDecimals = 300;

    double at (int i) const { return first + i * step; }

    /** True when value lies within 1e-6 of a whole number of quarters of pi (at most 500 of
        them from 0). */
    static bool isQuarterPiMultiple (double value)
    {
        const double quarters = value / quarterPi;
        return std::fabs (quarters) <= largestQuarter && std::fabs (quarters - std::round (quarters)) <= 1e-6;
    }

    /** The ticks over [min, max]. spread is 3 for an x axis and 4 for a y axis: decimal ticks
        are the whole multiples of max(1, 10^floor(log10(spread (max - min)) - 1)) in the range.
        A range that is empty, reversed or not finite has no ticks; its labels are its ends. */
    static GraphTicks over (double min, double max, double spread)
    {
        GraphTicks ticks;
        ticks.low = min;
        ticks.high = max;

        if (! (std::isfinite (min) && std::isfinite (max) && min < max))
            return ticks;

        if (isQuarterPiMultiple (min) && isQuarterPiMultiple (max))
        {
            const double from = std::round (min / quarterPi);
            const double to = std::round (max / quarterPi);
            ticks.pi = true;
            ticks.count = static_cast<int> (to - from) + 1;
            ticks.first = from * quarterPi;
            ticks.step = quarterPi;
            return ticks;
        }

        const double width = spread * (max - min);
        if (! (width > 0 && std::isfinite (width)))
            return ticks;

        const double every = std::fmax (1.0, std::trunc (std::pow (10.0, std::floor (std::log10 (width) - 1))));
        const double from = std::ceil (min / every);
        const double to = std::floor (max / every);
        if (! (from <= to && to - from < maxTicks))
            return ticks;

        ticks.count = static_cast<int> (to - from) + 1;
        ticks.first = from * every;
        ticks.step = every;
        ticks.low = ticks.first;
        ticks.high = ticks.at (ticks.count - 1);
        return ticks;
    }

    /** The label of an axis value: with pi, the value as a simplest fraction of pi ("0", "π",
        "-2π", "π/4", "-3π/4"); without, "%.2f" with trailing zeros and a trailing point
        removed, and "-0" written as "0". */
    static Label label (double value, bool withPi)
    {
        char text[sizeof (Label)] {};

        if (withPi)
        {
            static const char* const piSign = "\xCF\x80"; // U+03C0 in UTF-8
            long numerator = std::lround (value / quarterPi);
            long denominator = 4;
            while (denominator > 1 && numerator % 2 == 0)
            {
                numerator /= 2;
                denominator /= 2;
            }

            const char* sign = numerator < 0 ? "-" : "";
            const bool unit = numerator == 1 || numerator == -1;

            if (numerator == 0)
                std::snprintf (text, sizeof (text), "0");
            else if (denominator == 1 && unit)
                std::snprintf (text, sizeof (text), "%s%s", sign, piSign);
            else if (denominator == 1)
                std::snprintf (text, sizeof (text), "%ld%s", numerator, piSign);
            else if (unit)
                std::snprintf (text, sizeof (text), "%s%s/%ld", sign, piSign, denominator);
            else
                std::snprintf (text, sizeof (text), "%ld%s/%ld", numerator, piSign, denominator);
            return Label (text);
        }

        return fixed (value, 2);
    }

    /** value with the given number of decimals (0 to maxDecimals), then trimmed as label()
        trims; "nan", "inf" and "-inf" for values that are not finite. */
    static Label fixed (double value, int decimals)
    {
        char text[sizeof (Label)] {};
        decimals = decimals < 0 ? 0 : (decimals > maxDecimals ? maxDecimals : decimals);

        // The longest integer part is 309 digits; with many decimals a huge value may not
        // fit, and then gets as many as it has room for.
        auto written = std::to_chars (text, text + sizeof (text) - 1, value, std::chars_format::fixed, decimals);
        while (written.ec != std::errc() && decimals > 0)
        {
            decimals = decimals > 17 ? 17 : 0;
            written = std::to_chars (text, text + sizeof (text) - 1, value, std::chars_format::fixed, decimals);
        }

        *written.ptr = 0;
        return Label (trimmed (text));
    }

    /** Drops trailing zeros and then a trailing point from a number's text holding a point,
        and turns "-0" into "0". */
    static char* trimmed (char* text)
    {
        if (std::strchr (text, '.') != nullptr)
        {
            std::size_t n = std::strlen (text);
            while (n > 0 && text[n - 1] == '0')
                text[--n] = 0;
            if (n > 0 && text[n - 1] == '.')
                text[--n] = 0;
        }

        if (std::strcmp (text, "-0") == 0)
            std::strcpy (text, "0");
        return text;
    }
};
} // namespace vemra

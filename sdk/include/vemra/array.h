// Fixed-capacity containers of the DSP library: Array (a count followed by its items) and
// Text (a terminated character array). They are the mini-plugin records' own, so the
// library's control and preset records can be published by plain copying.
#pragma once

#include "../miniplugin.h"
#include "scalar.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace vemra
{
/** The mini-plugin records' Array (a count followed by CAPACITY items; additions beyond the
    capacity are dropped), with the DSP library's operations on numeric items. It adds no
    data, so its layout is the record's. */
template <class T, int CAPACITY>
struct Array : MiniPlugin::Array<T, (std::uint32_t) CAPACITY>
{
    static_assert (CAPACITY > 0, "an Array needs room for at least one item");

    using Record = MiniPlugin::Array<T, (std::uint32_t) CAPACITY>;
    using Record::Record;
    using Record::count;
    using Record::items;

    /** The largest magnitude among the items, 0 when empty. */
    float max() const
    {
        float largest = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            largest = std::fmax (largest, std::fabs ((float) items[i]));
        return largest;
    }

    /** The mean magnitude of the items, 0 when empty. */
    float mean() const
    {
        if (count == 0)
            return 0;

        double sum = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            sum += std::fabs ((float) items[i]);
        return (float) (sum / count);
    }

    /** The root mean square of the items, 0 when empty. */
    float rms() const
    {
        if (count == 0)
            return 0;

        double sum = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            sum += (double) (float) items[i] * (float) items[i];
        return (float) std::sqrt (sum / count);
    }

    /** Scales every item so that the level chosen by mode becomes target; a level of 0
        scales by 0, and an empty array is left alone. */
    void normalise (float target = 1, Mode mode = Peak)
    {
        if (count == 0)
            return;

        const float level = mode == RMS ? rms() : mode == Mean ? mean() : max();
        const float scale = level == 0 ? 0.0f : target / level;

        for (std::uint32_t i = 0; i < count; ++i)
            items[i] = (float) items[i] * scale;
    }
};

/** The mini-plugin records' fixed-size, always terminated text of at most SIZE characters. */
template <int SIZE>
using Text = MiniPlugin::Text<(std::uint32_t) SIZE>;

using Caption = MiniPlugin::Caption;
} // namespace vemra

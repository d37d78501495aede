// Fixed-capacity containers of the DSP library: Array (a count followed by its items) and
// Text (a terminated character array), laid out like the mini-plugin records so that the
// library's control and preset records can be published by plain copying.
#pragma once

#include "scalar.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace vemra
{
/** A count followed by CAPACITY items; additions beyond the capacity are dropped. */
template <class T, int CAPACITY>
struct Array
{
    static_assert (CAPACITY > 0, "an Array needs room for at least one item");

    std::uint32_t count = 0;
    T items[CAPACITY] {};

    Array() = default;

    /** Takes the first min(list size, CAPACITY) values. */
    Array (std::initializer_list<T> list)
    {
        for (auto& item : list)
            add (item);
    }

    /** Appends item, or does nothing when the array is full. */
    void add (const T& item)
    {
        if (count < (std::uint32_t) CAPACITY)
            items[count++] = item;
    }

    /** Counts and returns the next slot, or null when the array is full. */
    T* add() { return count < (std::uint32_t) CAPACITY ? &items[count++] : nullptr; }

    /** Forgets the items; the slots keep their contents. */
    void clear() { count = 0; }

    static constexpr int capacity() { return CAPACITY; }
    int size() const { return (int) count; }

    T& operator[] (int index) { return items[index]; }
    const T& operator[] (int index) const { return items[index]; }

    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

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

/** A fixed-size, always terminated text of at most SIZE characters. */
template <int SIZE>
struct Text
{
    char string[SIZE + 1] {};

    Text() = default;
    Text (const char* text) { *this = text; }

    static Text from (const char* text) { return Text (text); }

    /** Copies at most SIZE characters, stopping at the terminator, and zero-fills the rest;
        null makes the text empty. */
    Text& operator= (const char* text)
    {
        int i = 0;

        // Copying forwards keeps this right when text points into this very string.
        if (text != nullptr)
            for (; i < SIZE && text[i] != 0; ++i)
                string[i] = text[i];

        for (; i <= SIZE; ++i)
            string[i] = 0;

        return *this;
    }

    static constexpr int capacity() { return SIZE; }

    const char* c_str() const { return string; }
    operator const char*() const { return string; }

    /** True when other is not null and holds the same characters. */
    bool operator== (const char* other) const { return other != nullptr && std::strcmp (string, other) == 0; }
    bool operator== (const Text& other) const { return std::strcmp (string, other.string) == 0; }
    bool operator!= (const char* other) const { return ! (*this == other); }
    bool operator!= (const Text& other) const { return ! (*this == other); }
};

using Caption = Text<32>;
} // namespace vemra

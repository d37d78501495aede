// Table-lookup oscillators: one cycle of any oscillator stored in a table and read back at
// any frequency with linear interpolation; Wavetables::Sine and ::Saw are ready-made tables.
//
// Per-sample contract: process() never allocates, locks or throws. Filling a table allocates.
#pragma once

#include "basic.h"
#include "buffer.h"
#include "oscillator.h"
#include "units.h"

#include <cmath>
#include <type_traits>

namespace vemra
{
/** An oscillator that reads one stored cycle of size samples (2,048 unless given). */
struct Wavetable : Oscillator
{
    buffer table;
    const int size;

    explicit Wavetable (int samples = 2048)
        : table (samples > 0 ? samples : 1), size (samples > 0 ? samples : 1), length (static_cast<float> (size))
    {}

    /** One cycle of the given oscillator (run at fs / size Hz) in a table of size samples. */
    template <class O, std::enable_if_t<std::is_base_of_v<vemra::Output, O>, int> = 0>
    explicit Wavetable (O&& source, int samples = 2048) : Wavetable (samples)
    {
        *this = std::forward<O> (source);
    }

    /** Fills the table with one cycle of the oscillator, run at fs / size Hz. */
    template <class O, std::enable_if_t<std::is_base_of_v<vemra::Output, std::decay_t<O>>, int> = 0>
    Wavetable& operator= (O&& source)
    {
        auto& oscillator = static_cast<std::decay_t<O>&> (source);
        oscillator (static_cast<float> (fs.d / size));
        for (int i = 0; i < size; ++i)
            table[i] = static_cast<signal> (oscillator);
        return *this;
    }

    void reset() override { position = 0; }

    /** Steps through the table, then reads it between samples at the position plus offset. */
    VEMRA_SAMPLE_PATH void process() override
    {
        position = wrap (position.value + increment.value);
        const float read = wrap (position.value + offset.value);
        const int i = static_cast<int> (read);
        const int j = i + 1 < size ? i + 1 : 0;
        const float a = table.data()[i];
        out = a + (read - static_cast<float> (i)) * (table.data()[j] - a);
    }

protected:
    using Oscillator::set;

    template <class, class>
    friend struct Generic::Configurable;

    /** Table samples per output sample: frequency x size / fs. */
    void set (param hz) override
    {
        frequency = hz;
        increment = static_cast<float> (static_cast<double> (hz.value) * size * fs.inv);
    }

    /** The phase in turns. */
    void set (param hz, param turns) override
    {
        position = wrap (turns.value * static_cast<float> (size));
        set (hz);
    }

    void set (relative turns) override { offset = turns.value * static_cast<float> (size); }

private:
    const float length; // size as a float, so that a sample does not convert it

    /** A table position in [0, size); 0 for a non-finite one. Inside the table already (the
        common case) it is the position itself; the rest is out of line. */
    VEMRA_SAMPLE_PATH float wrap (float x) const { return x >= 0 && x < length ? x : wrapOutside (x, length); }

    // Static, so that the sample path need not keep this object's address for the call; fmod
    // is reached with finite operands and a positive cycle only, so it sets no errno.
    VEMRA_RARE_VALUE_PATH static float wrapOutside (float x, float cycle)
    {
        if (! vemra::internal::isFinite (x) || ! (cycle > 0))
            return 0;
        const float r = std::fmod (x, cycle);
        const float wrapped = r < 0 ? r + cycle : r;
        return wrapped < cycle ? wrapped : 0.0f;
    }
};

namespace Generators
{
namespace Wavetables
{
/** 2,048 samples of Basic::Sine. */
struct Sine : Generic::Configured<Wavetable, Sine>
{
    Sine() : Configured (Basic::Sine()) {}
};

/** 2,048 samples of Basic::Saw. */
struct Saw : Generic::Configured<Wavetable, Saw>
{
    Saw() : Configured (Basic::Saw()) {}
};
} // namespace Wavetables
} // namespace Generators
} // namespace vemra

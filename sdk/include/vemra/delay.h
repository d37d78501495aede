// Delay lines: the last SIZE input samples in a ring, read back at whole or fractional
// distances (linear or four-point Lagrange interpolation), or continuously at a set delay.
// Delay<0> takes its size at run time; Stereo::Delay is a pair of mono lines.
//
// Per-sample contract: the input hook, process() and the taps never allocate, lock or throw.
// A distance outside [0, SIZE] (or NaN) reads the nearest end of the ring, so no read leaves
// the storage. resize() allocates and belongs outside the sample loop.
#pragma once

#include "buffer.h"
#include "dispatch.h"
#include "generic.h"
#include "inlining.h"
#include "signals.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace vemra
{
namespace internal
{
/** The ring, its write position and the continuous read tap; SIZE 0 is sized at run time.
        The ring keeps SIZE + 1 slots, so that a delay of SIZE samples still reads a sample
        that the newest input has not overwritten. */
template <int SIZE>
struct DelayLine : Modifier
{
    /** A read position inside the ring: a slot and the fraction towards the next (newer) one. */
    struct Tap
    {
        int position = 0;
        float fraction = 0;
    };

    float time = 1;   // the delay set by set(), in samples
    int position = 0; // the slot the next input goes to
    Tap last;         // where process() reads, as slots behind the write position and a fraction

    DelayLine() : DelayLine (SIZE) {}

    /** A line of its own holding the other's samples and settings. */
    DelayLine (const DelayLine& other)
        : Modifier (other), time (other.time), position (other.position), last (other.last), line (other.line),
          samples (line.data()), length (other.length)
    {}

    DelayLine& operator= (const DelayLine& other)
    {
        if (this != &other)
        {
            Modifier::operator= (other);
            time = other.time;
            position = other.position;
            last = other.last;
            line = other.line;
            samples = line.data();
            length = other.length;
            tapped = {};
        }
        return *this;
    }

    /** The longest delay, in samples. */
    int max() const
    {
        if constexpr (SIZE > 0)
            return SIZE;
        else
            return length;
    }

    /** Silences the ring. */
    void clear() { line.clear(); }

    /** The input d samples before the newest (d = 0 is the newest). */
    signal tap (int d) const
    {
        const int size = max();
        if (size <= 0)
            return 0;

        d = d < 0 ? 0 : d > size ? size : d;
        const int read = position - 1 - d;
        return samples[read < 0 ? read + slots() : read];
    }

    /** The input d samples before the newest, interpolated linearly between whole samples. */
    VEMRA_SAMPLE_PATH signal tap (float d) const
    {
        if (max() <= 0)
            return 0;

        // A sound reads a tap at the same distance sample after sample: where it lies
        // behind the write position is worked out again only when the distance changes.
        if (! (d == tapped.distance))
            tapped = { d, behind (d) };

        const int slot = position - tapped.behind.position;
        return read ({ slot < 0 ? slot + slots() : slot, tapped.behind.fraction });
    }

    signal tap (double d) const { return tap (static_cast<float> (d)); }

    /** The input d samples before the newest, interpolated through the four samples
            around it (one older, two newer): exact for a cubic. */
    signal lagrange (float d) const
    {
        if (max() <= 0)
            return 0;

        const int ring = slots();
        const Tap at = locate (d);
        const int i1 = at.position;
        const int i0 = i1 == 0 ? ring - 1 : i1 - 1;
        const int i2 = i1 + 1 >= ring ? i1 + 1 - ring : i1 + 1;
        const int i3 = i2 + 1 >= ring ? i2 + 1 - ring : i2 + 1;
        const float x = at.fraction;
        const float c0 = -x * (x - 1) * (x - 2) / 6;
        const float c1 = (x + 1) * (x - 1) * (x - 2) / 2;
        const float c2 = -x * (x + 1) * (x - 2) / 2;
        const float c3 = x * (x + 1) * (x - 1) / 6;
        return c0 * samples[i0] + c1 * samples[i1] + c2 * samples[i2] + c3 * samples[i3];
    }

    /** Reads d samples back: a whole number without interpolation, anything else (a
            float, a signal, a control) with linear interpolation. */
    template <class D, std::enable_if_t<std::is_integral_v<D>, int> = 0>
    signal operator() (D d)
    {
        return tap (static_cast<int> (d));
    }

    template <class D, std::enable_if_t<std::is_floating_point_v<D>, int> = 0>
    signal operator() (D d)
    {
        return tap (static_cast<float> (d));
    }

    template <
        class D,
        std::enable_if_t<! std::is_arithmetic_v<std::decay_t<
                             D>> && ! std::is_same_v<std::decay_t<D>, param> && std::is_convertible_v<D&&, signal>,
                         int> = 0>
    signal operator() (D&& d)
    {
        return tap (static_cast<signal> (std::forward<D> (d)).value);
    }

    /** Sets the delay that process() reads at (a param, as sounds pass settings). */
    DelayLine& operator() (param samplesDelay)
    {
        set (samplesDelay);
        return *this;
    }

    /** process() reads time samples behind the newest input from now on (0 to the
            longest delay; NaN reads the newest). */
    void set (param samplesDelay) override
    {
        const float limit = static_cast<float> (max());
        const float t = samplesDelay.value;
        time = t > limit ? limit : t > 0 ? t : 0.0f;

        const int whole = static_cast<int> (time);
        const float fraction = time - static_cast<float> (whole);
        last.position = whole + (fraction > 0 ? 2 : 1);
        last.fraction = fraction > 0 ? 1 - fraction : 0.0f;
    }

    /** The input at the set delay behind the newest one, interpolated linearly: fed
            before reading (in >> delay >> out) it delays by exactly time samples. */
    VEMRA_SAMPLE_PATH void process() override
    {
        if (max() <= 0)
        {
            out = 0;
            return;
        }

        const int slot = position - last.position;
        out = read ({ slot < 0 ? slot + slots() : slot, last.fraction });
    }

    using Input::input;

    /** Writes the input into the ring; the read tap keeps its distance behind it. */
    VEMRA_SAMPLE_PATH void input() override
    {
        if (max() <= 0)
            return;

        samples[position] = in.value;
        if (++position == slots())
            position = 0;
    }

protected:
    explicit DelayLine (int size) : line (size > 0 ? size + 1 : 0), samples (line.data()), length (size > 0 ? size : 0)
    {}

    /** Replaces the ring by zeroed slots for a longest delay of size samples. */
    void replace (int size)
    {
        size = size > 0 ? size : 0;
        line.resize (size > 0 ? size + 1 : 0);
        line.clear();
        samples = line.data();
        length = size;
        position = 0;
        tapped = {};
        set (time);
    }

private:
    variable::buffer line;
    float* samples;
    int length;

    int slots() const { return max() + 1; }

    signal read (Tap at) const
    {
        const int next = at.position + 1 == slots() ? 0 : at.position + 1;
        const float a = samples[at.position];
        return a + at.fraction * (samples[next] - a);
    }

    /** The last distance tap (float) was given (NaN before any) and where it reads. */
    struct Tapped
    {
        float distance = std::numeric_limits<float>::quiet_NaN();
        Tap behind;
    };

    mutable Tapped tapped;

    /** The input d samples before the newest, d clamped to [0, max()] (NaN to 0), as slots
            behind the write position (1 to max() + 1) and the fraction towards the next. */
    Tap behind (float d) const
    {
        const float limit = static_cast<float> (max());
        d = d > 0 ? (d < limit ? d : limit) : 0.0f;

        // Whole and fractional parts are split before the subtraction so that a large
        // ring keeps the fraction's precision.
        const int whole = static_cast<int> (d);
        const float fraction = d - static_cast<float> (whole);
        return { 1 + whole + (fraction > 0 ? 1 : 0), fraction > 0 ? 1 - fraction : 0.0f };
    }

    /** The slot and fraction of the input d samples before the newest (see behind()). */
    Tap locate (float d) const
    {
        const Tap at = behind (d);
        const int slot = position - at.position;
        return { slot < 0 ? slot + slots() : slot, at.fraction };
    }
};
} // namespace internal

/** A delay line of SIZE samples: in >> delay feeds it, delay (d) reads d samples back,
    delay (param (t)) >> out reads continuously t samples back.

    in >> delay >> out delays by exactly t samples. A line that writes and then reads at
    position - 1 - t delays by t + 1 instead: a comb or a string tuned for such a line plays
    one sample short here (slightly sharp); give it t + 1 to sound the same. */
template <int SIZE = 0>
struct Delay : internal::DelayLine<SIZE>
{
    static_assert (SIZE >= 0, "a delay cannot hold a negative number of samples");

    using internal::DelayLine<SIZE>::operator();
    using internal::DelayLine<SIZE>::set;
};

/** A delay line sized at run time; until resize() gives it a size it outputs silence. */
template <>
struct Delay<0> : internal::DelayLine<0>
{
    using DelayLine::operator();
    using DelayLine::set;

    Delay() = default;
    explicit Delay (int samples) { resize (samples); }

    /** Replaces the ring by samples zeroed ones when the size changes (allocates). */
    void resize (int samples)
    {
        if (samples != max())
            replace (samples);
    }
};

namespace Stereo
{
/** Two delay lines, left and right, fed and read as one stereo object. */
template <int SIZE = 0>
struct Delay : Generic::Modifier<signals<2>>
{
    vemra::Delay<SIZE> l, r;

    // The taps are on the sample path: left out of line, each sample would be a call that
    // writes this object (the lines' cached tap positions), so that every member of the
    // sound reading it, in registers before, went back to memory around it.

    /** Both channels d samples back, interpolated linearly. */
    VEMRA_SAMPLE_PATH signals<2> tap (float d) const { return { l.tap (d), r.tap (d) }; }

    /** Each channel at its own distance back. */
    VEMRA_SAMPLE_PATH signals<2> operator() (const signals<2>& d) { return { l.tap (d.l.value), r.tap (d.r.value) }; }

    /** Sets both channels' continuous delay. */
    Delay& operator() (param samplesDelay)
    {
        set (samplesDelay);
        return *this;
    }

    void set (param samplesDelay) override
    {
        l.set (samplesDelay);
        r.set (samplesDelay);
    }

    void resize (int samples)
    {
        static_assert (SIZE == 0, "only a run-time sized delay can be resized");
        l.resize (samples);
        r.resize (samples);
    }

    void clear()
    {
        l.clear();
        r.clear();
    }

    int max() const { return l.max(); }

    /** Both channels at the left line's delay. */
    void process() override { out = tap (l.time); }

    using Generic::Input<signals<2>>::input;

    /** Feeds each channel's line; the lines are this object's own members, so they are
        exactly what they are declared to be and are fed without a type test. */
    VEMRA_SAMPLE_PATH void input() override
    {
        Generic::Dispatch<signal>::feedExact (l, in.l);
        Generic::Dispatch<signal>::feedExact (r, in.r);
    }
};
} // namespace Stereo
} // namespace vemra

// Sample playback: a generator that reads a borrowed buffer at a variable speed, once or
// looped, with linear interpolation between samples.
//
// Per-sample contract: process() never allocates, locks or throws; the buffer must outlive
// the sample that plays it.
#pragma once

#include "buffer.h"
#include "generic.h"
#include "units.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vemra
{
/** Plays a buffer: sample = recording; sample (2) doubles the speed; sample (Frequency (440))
    plays at 440 Hz relative to its root pitch. */
struct Sample : Generator
{
    /** What is known of the recording: its root pitch and its sample rate (0: unknown). */
    struct Info
    {
        float frequency = 0;
        float samplerate = 0;
    };

    enum Mode
    {
        OneShot,
        Looped
    };

    /** A buffer with what is known of it, to assign in one go. */
    struct Binding
    {
        const buffer& data;
        Info info {};
        Mode mode = OneShot;
    };

    const float* samples = nullptr; // borrowed
    int size = 0;
    Info info;
    Mode mode = OneShot;
    double rate = 1;
    double position = 0;
    double offset = 0;

    Sample() = default;
    Sample (const buffer& data) { *this = data; }
    Sample (const variable::buffer& data) { *this = data; }
    Sample (const Binding& binding) { *this = binding; }

    Sample (const Sample&) = default;
    Sample& operator= (const Sample&) = default;

    /** Plays the buffer's samples (borrowed, not copied) from the start. */
    Sample& operator= (const buffer& data)
    {
        samples = data.data();
        size = samples != nullptr ? data.size : 0;
        position = 0;
        return *this;
    }

    Sample& operator= (const variable::buffer& data) { return *this = *data; }

    /** Changes only the playing mode. */
    Sample& operator= (Mode m)
    {
        mode = m;
        return *this;
    }

    /** The recording's info and mode, then its samples. */
    Sample& operator= (const Binding& binding)
    {
        info = binding.info;
        mode = binding.mode;
        return *this = binding.data;
    }

    using Generator::operator();

    /** Plays at the speed that turns the root pitch (else the recording rate) into frequency. */
    template <class F, std::enable_if_t<std::is_same_v<std::decay_t<F>, Frequency>, int> = 0>
    Sample& operator() (F&& frequency)
    {
        set (static_cast<const Frequency&> (frequency));
        return *this;
    }

    /** Sets the speed to frequency / reference, where the reference is the root pitch, else
        the recording rate; nothing happens without one or for a non-finite frequency. */
    void set (const Frequency& frequency)
    {
        const float reference = isPositive (info.frequency) ? info.frequency
            : isPositive (info.samplerate)                  ? info.samplerate
                                                            : 0.0f;
        if (reference > 0 && isFinite (frequency.value))
            rate = static_cast<double> (frequency.value) / reference;
    }

    /** Speed 1 plays at the recorded speed; a non-finite speed is ignored. */
    void set (param speed) override
    {
        if (isFinite (speed.value))
            rate = speed.value;
    }

    /** Sets the speed and seeks to time seconds. */
    void set (param speed, param time) override
    {
        set (speed);
        if (isFinite (time.value))
            position = static_cast<double> (time.value) * sourceRate();
    }

    /** Reads time seconds ahead of (or behind) the playing position. */
    void set (relative time) override
    {
        if (isFinite (time.value))
            offset = static_cast<double> (time.value) * sourceRate();
    }

    /** Back to the start. */
    void reset() override
    {
        position = 0;
        out = 0;
    }

    /** True for a one-shot sample that has played to its end (or has nothing to play). */
    bool finished() const
    {
        const double read = position + offset;
        return samples == nullptr || size <= 0 || (mode == OneShot && ! (read >= 0 && read < size));
    }

    void process() override
    {
        double read = position + offset;
        if (samples == nullptr || size <= 0)
        {
            out = 0;
            return;
        }

        if (mode == Looped)
            read = wrap (read);
        else if (! (read >= 0 && read < size))
        {
            out = 0;
            return;
        }

        const int index = static_cast<int> (read);
        const int next = index + 1 < size ? index + 1 : mode == Looped ? 0 : index;
        const float a = samples[index];
        out = a + static_cast<float> (read - index) * (samples[next] - a);

        const bool scaled = isPositive (info.samplerate) && fs.d > 0;
        position += scaled ? rate * info.samplerate / fs.d : rate;
        if (mode == Looped)
            position = wrap (position);
    }

    /** Exponent bits not all ones. */
    static bool isFinite (float v)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        return (bits & 0x7F800000u) != 0x7F800000u;
    }

    static bool isPositive (float v) { return isFinite (v) && v > 0; }

protected:
    using Generator::set;

private:
    /** The rate of the recording's time: its own rate when known, else the module's. */
    double sourceRate() const
    {
        if (isPositive (info.samplerate))
            return info.samplerate;
        return fs.d > 0 ? fs.d : 0.0;
    }

    /** A position inside [0, size); a non-finite one restarts at 0. */
    double wrap (double p) const
    {
        if (p >= 0 && p < size)
            return p;
        if (! std::isfinite (p))
            return 0;

        const double r = std::fmod (p, static_cast<double> (size));
        const double wrapped = r < 0 ? r + size : r;
        return wrapped < size ? wrapped : 0.0;
    }
};
} // namespace vemra

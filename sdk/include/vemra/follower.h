// Envelope followers: the level of a signal, smoothed with separate attack and release
// times, measured by peak or RMS, sample by sample or over a sliding window.
//
// Per-sample contract: process() never allocates, locks or throws.
#pragma once

#include "buffer.h"
#include "envelope.h"
#include "generic.h"
#include "scalar.h"
#include "units.h"

#include <cmath>

namespace vemra
{
/** Follows the level of its input: |in| (Peak) or the root of the smoothed in^2 (RMS, the
    default), smoothed by an attack and a release time. */
struct Envelope::Follower : Modifier
{
    /** A one-pole smoother that rises with the attack time and falls with the release time. */
    struct AR : Modifier
    {
        float attack = -1, release = -1; // seconds; -1 until set
        float A = 1, R = 1;              // coefficients per sample

        AR (float attackSeconds = 0.01f, float releaseSeconds = 0.1f) { set (attackSeconds, releaseSeconds); }

        /** Recomputes the coefficients when either time changed. */
        void set (param attackSeconds, param releaseSeconds) override
        {
            if (attackSeconds.value == attack && releaseSeconds.value == release)
                return;

            attack = attackSeconds;
            release = releaseSeconds;
            A = coefficient (attack);
            R = coefficient (release);
        }

        void process() override
        {
            const float k = in.value > out.value ? A : R;
            out += k * (in.value - out.value);
        }

        /** The share of the distance to the input covered in one sample: 1 - e^(-1 / (fs t)),
            1 for a time of 0 (or less, or without a sample rate). */
        static float coefficient (float seconds)
        {
            const double samples = fs.d * static_cast<double> (seconds);
            return samples > 0 ? static_cast<float> (1.0 - std::exp (-1.0 / samples)) : 1.0f;
        }
    };

    /** The level over the last WINDOW samples: RMS (the default) or the mean magnitude, then
        smoothed by attack and release. */
    template <int WINDOW>
    struct Window;

    AR ar;
    vemra::Mode mode = RMS;

    Follower() = default;
    Follower (float attack, float release) : ar (attack, release) {}

    /** RMS selects the RMS measure; any other mode the peak. */
    Follower& operator= (vemra::Mode m)
    {
        mode = m;
        return *this;
    }

    void set (param attack, param release) override { ar.set (attack, release); }

    void process() override
    {
        if (mode == RMS)
        {
            ar.in = in.value * in.value;
            ar.process();
            out = std::sqrt (ar.out.value);
        }
        else
        {
            ar.in = std::fabs (in.value);
            ar.process();
            out = ar.out;
        }
    }
};

template <int WINDOW>
struct Envelope::Follower::Window : Modifier
{
    static_assert (WINDOW >= 1, "a window holds at least one sample");

    AR ar;
    buffer history { WINDOW };
    double sum = 0;
    vemra::Mode mode = RMS;

    Window() = default;
    Window (float attack, float release) : ar (attack, release) {}

    /** RMS selects the RMS measure; any other mode the mean magnitude. */
    Window& operator= (vemra::Mode m)
    {
        if (m != mode)
        {
            mode = m;
            clear();
        }
        return *this;
    }

    void set (param attack, param release) override { ar.set (attack, release); }

    /** Forgets the window's contents. */
    void clear()
    {
        history.clear();
        sum = 0;
        next = 0;
    }

    void process() override
    {
        const float value = mode == RMS ? in.value * in.value : std::fabs (in.value);
        float& slot = history.data()[next];
        sum += static_cast<double> (value) - static_cast<double> (slot);
        slot = value;
        next = next + 1 == WINDOW ? 0 : next + 1;

        // Rounding can leave a running sum of squares a hair below 0 once the window is silent.
        const double level = sum > 0 ? sum / WINDOW : 0.0;
        ar.in = static_cast<float> (mode == RMS ? std::sqrt (level) : level);
        ar.process();
        out = ar.out;
    }

private:
    int next = 0;
};
} // namespace vemra

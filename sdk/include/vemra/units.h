// Musical and engineering units of the DSP library (note numbers, frequencies, decibels,
// amplitudes) and the sample-rate record fs.
//
// Each unit converts to its partner through the arrow operator, which stores the result in
// a per-thread conversion slot and returns the unit itself, so that `pitch->Frequency` reads
// the frequency of a note. The slots are trivially destructible thread_local values, which
// never keep a mini-plugin from unloading.
#pragma once

#include "config.h"
#include "signal.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

namespace vemra
{
struct Frequency;
struct Amplitude;

/** A MIDI note number (69 is the A at 440 Hz). */
struct Pitch : param
{
    using param::param;

    /** Per-thread result of the arrow operator: the note's frequency in Hz. */
    static THREAD_LOCAL vemra::Frequency Frequency;

    /** Stores 440 x 2^((note - 69) / 12) in Pitch::Frequency and returns this pitch. */
    const Pitch* operator->() const;

    /** The note's name and octave ("C5" for 60, "C#/Db5" for 61) in a per-thread buffer of 32
        characters; empty for a negative, non-finite or out-of-range note. */
    const char* text() const
    {
        static const char* const names[] = { "C",     "C#/Db", "D",     "D#/Eb", "E",     "F",
                                             "F#/Gb", "G",     "G#/Ab", "A",     "A#/Bb", "B" };
        noteText[0] = 0;

        if (value >= 0 && value < 2147483648.0f)
        {
            const int note = static_cast<int> (value);
            std::snprintf (noteText, sizeof (noteText), "%s%d", names[note % 12], note / 12);
        }

        return noteText;
    }

private:
    static inline THREAD_LOCAL char noteText[32] {};
};

/** A frequency in Hz (1,000 unless given). */
struct Frequency : param
{
    using param::param;
    constexpr Frequency() : param (1000) {}

    /** Per-thread result of the arrow operator: the frequency's MIDI note number. */
    static THREAD_LOCAL vemra::Pitch Pitch;

    /** Stores 69 + 12 x log2(f / 440) in Frequency::Pitch and returns this frequency. */
    const Frequency* operator->() const
    {
        Pitch = static_cast<float> (69.0 + 12.0 * std::log2 (static_cast<double> (value) / 440.0));
        return this;
    }
};

using Hz = Frequency;

inline THREAD_LOCAL Frequency Pitch::Frequency {};
inline THREAD_LOCAL Pitch Frequency::Pitch {};

inline const Pitch* Pitch::operator->() const
{
    Frequency = static_cast<float> (440.0 * std::exp2 ((static_cast<double> (value) - 69.0) / 12.0));
    return this;
}

/** A level in decibels (0 unless given). */
struct dB : param
{
    using param::param;

    /** Per-thread result of the arrow operator: the linear amplitude. */
    static THREAD_LOCAL vemra::Amplitude Amplitude;

    /** Stores 10^(dB x 0.05) in dB::Amplitude and returns this level. */
    const dB* operator->() const;
};

/** A linear amplitude (1 unless given); a dB value converts as 10^(dB x 0.05). */
struct Amplitude : param
{
    using param::param;
    constexpr Amplitude() : param (1) {}
    Amplitude (const vemra::dB& level) : param (std::pow (10.0f, level.value * 0.05f)) {}

    /** Per-thread result of the arrow operator: the level in decibels. */
    static THREAD_LOCAL vemra::dB dB;

    /** Stores 20 x log10(a) in Amplitude::dB and returns this amplitude. */
    const Amplitude* operator->() const
    {
        dB = 20.0f * std::log10 (value);
        return this;
    }
};

using Velocity = Amplitude;

inline THREAD_LOCAL Amplitude dB::Amplitude {};
inline THREAD_LOCAL dB Amplitude::dB {};

inline const dB* dB::operator->() const
{
    Amplitude = std::pow (10.0f, value * 0.05f);
    return this;
}

static_assert (
    std::is_trivially_destructible_v<
        Frequency> && std::is_trivially_destructible_v<Pitch> && std::is_trivially_destructible_v<dB> && std::is_trivially_destructible_v<Amplitude>,
    "per-thread conversions must not register destructors");

/** The sample rate in every form the library computes with; assigning a rate recomputes
    them all. */
struct SampleRate
{
    float f;
    int i; // the rate rounded down after adding 0.001; 0 when not representable
    double d;
    float inv; // 1 / rate, or 0 for 0
    float w;   // radians per sample per Hz: 2 pi / rate
    float nyquist;

    constexpr SampleRate (double rate = 44100) : f(), i(), d(), inv(), w(), nyquist() { *this = rate; }

    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    constexpr SampleRate& operator= (T rate)
    {
        d = static_cast<double> (rate);
        f = static_cast<float> (d);

        // int() of a NaN or of a rate beyond the int range would be undefined.
        const double rounded = d + 0.001;
        i = (rounded > -2147483649.0 && rounded < 2147483648.0) ? static_cast<int> (rounded) : 0;

        inv = d == 0 ? 0.0f : static_cast<float> (1.0 / d);
        w = static_cast<float> (2.0 * 3.14159265358979323846 * static_cast<double> (inv));
        nyquist = static_cast<float> (d / 2);
        return *this;
    }

    constexpr operator float() const { return f; }
};

/** The sample rate of this module (a mini-plugin is one translation unit), shared by all its
    threads. One variable for the whole module: the library's inline functions read it, and
    a copy per translation unit would let the linker bind them all to one unit's copy. */
inline SampleRate fs;
} // namespace vemra

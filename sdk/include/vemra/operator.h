// The FM operator: an oscillator whose input modulates its phase, shaped by an envelope and
// scaled by an amplitude. Streaming one operator into another (mod >> carrier) makes the
// first the modulator of the second.
//
// Per-sample contract: process() never allocates, locks or throws.
#pragma once

#include "envelope.h"
#include "generic.h"
#include "operands.h"
#include "oscillator.h"
#include "units.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

namespace vemra
{
/** An oscillator of type O with phase modulation from its input (in turns), an envelope
    and an amplitude. */
template <class O>
struct Operator : O, Input
{
    Envelope env;
    Amplitude amp;

    using O::operator();
    using O::out;

    /** op * level is the operator's own (see operator* below), not the arithmetic. */
    using ScaledByNumber = Operator;

    Operator& operator= (std::initializer_list<Envelope::Point> points)
    {
        env = points;
        return *this;
    }

    Operator& operator= (const Envelope::Points& points)
    {
        env = points;
        return *this;
    }

    Operator& operator= (const Envelope& envelope)
    {
        env = envelope;
        return *this;
    }

    /** op * level sets the amplitude, as assigning amp would (a dB level converts), for a
        level of any number or mono value type, and returns the operator without playing it.
        Another object on the right (op * lfo), or a number on the left (0.5f * op), is the
        library's arithmetic: both play once and multiply. */
    template <class L, std::enable_if_t<traits::isNumber<L> || traits::isMono<L>, int> = 0>
    Operator& operator* (L&& level)
    {
        amp = std::forward<L> (level);
        return *this;
    }

    /** The oscillator with the input as its phase offset, times the envelope and amplitude. */
    void process() override
    {
        O::set (relative (in.value));
        O::process();
        out = out.value * static_cast<float> (env++) * amp.value;
    }

    void reset() override
    {
        O::reset();
        env.restart();
    }
};
} // namespace vemra

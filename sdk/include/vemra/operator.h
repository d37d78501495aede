// The FM operator: an oscillator whose input modulates its phase, shaped by an envelope and
// scaled by an amplitude. Streaming one operator into another (mod >> carrier) makes the
// first the modulator of the second.
//
// Per-sample contract: process() never allocates, locks or throws.
#pragma once

#include "envelope.h"
#include "generic.h"
#include "oscillator.h"
#include "units.h"

#include <initializer_list>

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

    /** Sets the amplitude (op * level). */
    Operator& operator* (signal level)
    {
        amp = level.value;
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

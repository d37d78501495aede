// The delay line and the envelope inside sound-like objects, each with a hand-written twin
// that does the same arithmetic on plain members: timed against each other by
// TimeBlocksBenchmark.cpp, checked for equal outputs by HandWrittenTwinsTests.cpp.
#pragma once

#include "SoundLike.h"

namespace Twins
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

using BenchmarkSound::SoundLike;

constexpr int ringSize = 4096;

// Each library sound has a hand-written twin that does the same arithmetic on plain members.

struct FractionalDelay : SoundLike
{
    Delay<ringSize> delay;
    FractionalDelay() { delay (param (1000.25f)); }
    void process() override { in >> delay >> out; }
};

struct FractionalDelayByHand : SoundLike
{
    float ring[ringSize + 1] {};
    int write = 0, lag = 1002;
    float fraction = 0.75f;

    void process() override
    {
        ring[write] = in;
        if (++write == ringSize + 1)
            write = 0;
        int read = write - lag;
        if (read < 0)
            read += ringSize + 1;
        const int next = read + 1 == ringSize + 1 ? 0 : read + 1;
        out = ring[read] + fraction * (ring[next] - ring[read]);
    }
};

struct WholeTap : SoundLike
{
    Delay<ringSize> delay;
    void process() override
    {
        in >> delay;
        out = delay (1000);
    }
};

struct WholeTapByHand : SoundLike
{
    float ring[ringSize + 1] {};
    int write = 0;

    void process() override
    {
        ring[write] = in;
        if (++write == ringSize + 1)
            write = 0;
        const int read = write - 1 - 1000;
        out = ring[read < 0 ? read + ringSize + 1 : read];
    }
};

/** A ten-second rise: the work of a long envelope segment on every sample. */
/** A ten-second rise and fall of the envelope class E (the library's, or a final class of it). */
template <class E>
struct EnvelopeSegmentOf : SoundLike
{
    E envelope = { { 0, 0 }, { 10, 1 }, { 20, 0 } };
    void process() override { in* envelope >> out; }
};

using EnvelopeSegment = EnvelopeSegmentOf<Envelope>;

struct EnvelopeSegmentByHand : SoundLike
{
    double value = 0, rate = 1.0 / 441000, target = 1;
    double time = 0, step = 1.0 / 44100, nextTime = 10;
    bool active = true;

    void process() override
    {
        const float current = (float) value;
        // Either direction, as a segment may fall as well as rise.
        if (active)
        {
            const bool rising = value < target;
            const double next = rising ? value + rate : value - rate;
            if (rate > 0 && (rising ? target - next : next - target) > rate * 0.001)
                value = next;
            else
            {
                value = target;
                active = false;
            }
        }
        time += step;
        if (! active && time >= nextTime)
            value = 0;
        out = in * current;
    }
};

/** An ADSR (of class A) holding its sustain level: the loop of one point taken on every sample. */
template <class A>
struct SustainingOf : SoundLike
{
    A adsr { 0.001f, 0.001f, 0.5f, 0.1f };

    SustainingOf()
    {
        for (int n = 0; n < 1000; ++n)
            adsr++;
    }

    void process() override { in* adsr >> out; }
};

using Sustaining = SustainingOf<ADSR>;

struct SustainingByHand : SoundLike
{
    float level = 0.5f;
    double time = 0, step = 1.0 / 44100;

    void process() override
    {
        time += step;
        out = in * level;
    }
};
} // namespace Twins

#include "StringNote.h"
#include "String.h"

#include <algorithm>
#include <cmath>

StringNote::StringNote (MiniPlugin::Synth* synth) : MiniPlugin::Note (synth) { dc.setBlockZero (0.995); }

void StringNote::onStartNote (int pitch, float velocity)
{
    const float rate = getSampleRate();
    const float frequency = 440.0f * std::pow (2.0f, (pitch - 69) / 12.0f);

    // The averaging of two neighbours delays the loop by half a sample; the delay line
    // gives the rest. STK's tick writes first and then reads, so the line's own delay is
    // one sample short of the period: lastOut() is then the sample one period back.
    period = rate / frequency - 0.5f;
    loop.clear();
    loop.setDelay (std::clamp (period - 1.0f, 0.5f, float (loop.getMaximumDelay())));
    previous = 0.0f;

    // Each trip round the loop keeps 0.001^(1 / (decay x f)): -60 dB after `decay` seconds.
    keep = std::pow (0.001f, 1.0f / (parameters[String::decay].value * frequency));

    // The pluck: one period of noise through a one-pole low-pass at 400 Hz to 25.6 kHz.
    const float cutoff = 400.0f * std::exp2 (6.0f * parameters[String::brightness].value);
    pickCoefficient = std::exp (-2.0f * 3.14159265f * cutoff / rate);
    picked = 0.0f;
    dc.clear();
    burst = int (period);

    gain = velocity;
    level = 0.0f;
}

// Letting go damps the string over about a tenth of a second.
bool StringNote::onStopNote (float)
{
    keep = std::pow (0.001f, period / (0.1f * getSampleRate()));
    return false;
}

bool StringNote::process (float** outputs, int channelCount, int sampleCount)
{
    // The peak follower falls by 60 dB in 0.05 s.
    const float fall = std::pow (0.001f, 1.0f / (0.05f * getSampleRate()));

    for (int i = 0; i < sampleCount; ++i)
    {
        float excitation = 0.0f;
        if (burst > 0)
        {
            picked = (1.0f - pickCoefficient) * noise.tick() * gain + pickCoefficient * picked;
            excitation = picked;
            --burst;
        }

        const float delayed = float (loop.lastOut());
        const float sample = excitation + keep * 0.5f * (delayed + previous);
        previous = delayed;
        loop.tick (sample);

        const float out = float (dc.tick (sample * 0.5f));
        for (int channel = 0; channel < channelCount && channel < 2; ++channel)
            outputs[channel][i] += out;

        level = std::max (std::fabs (out), level * fall);
    }

    // The note ends once it has fallen below -80 dB.
    return burst > 0 || level > 0.0001f;
}

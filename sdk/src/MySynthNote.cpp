/*
 * One sine voice: starting a note retunes and resets the sine and takes velocity and the first
 * parameter as gains for process().
 */
#include "MySynthNote.h"

#include <cmath>

MySynthNote::MySynthNote (MiniPlugin::Synth* synth) : MiniPlugin::Note (synth) {}

void MySynthNote::onStartNote (int pitch, float velocity)
{
    sine.reset();
    // 440 x 2^((pitch - 69) / 12): pitch 81 gives 2^1, so 880 Hz.
    sine.setFrequency (440.0f * std::pow (2.0f, (pitch - 69) / 12.0f));
    gain = velocity;
    level = parameters[0].value;
}

// No release: the note ends at once.
bool MySynthNote::onStopNote (float) { return true; }

bool MySynthNote::process (float** outputs, int channelCount, int sampleCount)
{
    for (int i = 0; i < sampleCount; ++i)
    {
        const float out = sine.tick() * gain * level;

        // Writes at most two channels, even when more are offered.
        for (int channel = 0; channel < channelCount && channel < 2; ++channel)
            outputs[channel][i] += out;
    }

    return true;
}

/*
 * A synth of noteCount MySynthNote voices, each made with this synth and deleted again in the
 * destructor, plus one Gain parameter.
 */
#include "MySynth.h"
#include "MySynthNote.h"

#include <algorithm>

MySynth::MySynth()
{
    parameters.add ("Gain", MiniPlugin::Parameter::ROTARY, 0.0f, 1.0f, 0.5f);

    for (int i = 0; i < noteCount; ++i)
        notes[i] = new MySynthNote (this);
}

MySynth::~MySynth()
{
    for (int i = 0; i < noteCount; ++i)
        delete notes[i];
}

// The notes add themselves into the outputs; the synth passes its input through.
void MySynth::process (const float** inputs, float** outputs, int sampleCount)
{
    for (int channel = 0; channel < 2; ++channel)
        if (inputs[channel] != outputs[channel])
            std::copy (inputs[channel], inputs[channel] + sampleCount, outputs[channel]);
}

void MySynth::onControl (int index, float value)
{
    // An index outside the parameter list is ignored.
    if (index >= 0 && index < int (parameters.count))
        parameters[size_t (index)].set (value);
}

SYNTH (MySynth)

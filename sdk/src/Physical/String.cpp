/*
 * The synth side of the plucked string: it holds the Decay and Brightness parameters and makes
 * noteCount StringNote voices, deleting them on destruction.
 */
#include "String.h"
#include "StringNote.h"

#include <algorithm>

String::String()
{
    // Added in the order of the Controls enum, so decay is index 0 and brightness index 1.
    parameters.add ("Decay", MiniPlugin::Parameter::ROTARY, 0.5f, 10.0f, 4.0f);
    parameters.add ("Brightness", MiniPlugin::Parameter::ROTARY, 0.0f, 1.0f, 0.6f);

    for (int i = 0; i < noteCount; ++i)
        notes[i] = new StringNote (this);
}

String::~String()
{
    for (int i = 0; i < noteCount; ++i)
        delete notes[i];
}

// The notes add themselves into the outputs; the synth passes its input through.
void String::process (const float** inputs, float** outputs, int sampleCount)
{
    for (int channel = 0; channel < 2; ++channel)
        if (inputs[channel] != outputs[channel])
            std::copy (inputs[channel], inputs[channel] + sampleCount, outputs[channel]);
}

void String::onControl (int index, float value)
{
    // Any index outside the parameter list is ignored.
    if (index >= 0 && index < int (parameters.count))
        parameters[size_t (index)].set (value);
}

SYNTH (String)

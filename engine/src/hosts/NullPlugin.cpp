/*
 * Stands in when no mini-plugin is hosted: audio passes through, every load fails without loading
 * anything, and debug queries yield nothing.
 */
#include "engine/hosts/NullPlugin.h"

#include <algorithm>

namespace Engine
{
NullPlugin::NullPlugin (const juce::String& defaultName, bool soundKind, bool effectKind)
{
    status.soundKind = soundKind;
    status.effectKind = effectKind;
    status.setName (defaultName);
}

bool NullPlugin::process (const float** inputs, float** outputs, int numSamples)
{
    if (inputs == nullptr || outputs == nullptr || numSamples <= 0)
        return true;

    // Only channels 0 and 1 are written; an output whose input is null is filled with silence, and
    // a null output is skipped.
    for (int channel = 0; channel < 2; ++channel)
    {
        if (outputs[channel] == nullptr)
            continue;

        if (inputs[channel] != nullptr)
            std::copy_n (inputs[channel], numSamples, outputs[channel]);
        else
            std::fill_n (outputs[channel], numSamples, 0.0f);
    }

    return true;
}

bool NullPlugin::load (const char* nameOrPath, bool)
{
    // The asked name is kept and the code stays statusOk, but false is always returned and nothing
    // counts as loaded.
    status.code = statusOk;

    if (nameOrPath != nullptr)
        status.setName (juce::String::fromUTF8 (nameOrPath));

    status.loaded = false;
    return false;
}

void NullPlugin::getBackground (juce::MemoryBlock& picture)
{
    picture.reset();
    // There is never a picture, so it is cleared and the status says not found.
    status.code = statusNotFound;
}

int NullPlugin::getDebugData (const float** debugAudio, GraphDestination* graph, vemra::Console** console)
{
    if (debugAudio != nullptr)
        *debugAudio = nullptr;
    if (graph != nullptr)
        graph->written = false;
    if (console != nullptr)
        *console = nullptr;
    return 0;
}
} // namespace Engine

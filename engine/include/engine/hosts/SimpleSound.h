// The one sound of the instrument's synthesiser: every note on every channel.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Engine
{
class SimpleSound final : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
} // namespace Engine

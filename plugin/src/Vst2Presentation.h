// What the plug-in answers a VST2 host about itself in place of JUCE's wrapper, which is
// compiled unchanged: the effect record's id, version and flags, set once the wrapper's
// entry has built the record, and the names, vendor answers, class id and abilities,
// answered by the entry's dispatcher before the wrapper sees the request.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffectx.h"
}

class Vst2Presentation
{
public:
    /** Gives the record the unique id, version 100 and flags without no-sound-in-stop, which
        JUCE sets for an effect without a tail: a host would stop calling it while its
        transport stands, and the test sources would fall silent. */
    static void present (Vst2::AEffect& effect);

    /** Whether the plug-in answers the request itself rather than the wrapper. None of them
        comes on the audio thread. */
    static bool answers (Vst2::VstInt32 opcode) noexcept;

    /** The answer to a request answers() accepts. processor may be null (an effect the entry
        does not know). */
    static Vst2::VstIntPtr answer (const Vst2::AEffect& effect, const juce::AudioProcessor* processor,
                                   Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr);

    /** Copies text cut to maxBytes on a character boundary, and a terminator after it: every
        name the plug-in hands a host. 0 without a destination. */
    static Vst2::VstIntPtr copyName (void* destination, const char* text, size_t maxBytes);
};

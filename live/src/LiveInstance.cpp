#include "LiveInstance.h"
#include "records/Utf8Stream.h"

#include <limits>

void LiveInstance::destroyDsp()
{
    if (dsp != nullptr && module != nullptr)
        module->destroy (dsp);
    dsp = nullptr;
    rate = 0.0f;
    forgetHostValues();
}

void LiveInstance::forgetHostValues()
{
    hostToLive.fill (-1);
    lastHostValue.fill (std::numeric_limits<float>::quiet_NaN());
}

void LiveInstance::mapHostControls (const juce::Array<juce::var>& hostControls)
{
    const auto liveCount = juce::jmin (module->getNumControls (dsp), (int) vemra::Tarpo::parameters);
    const bool keyed = module->getMetadataVersion != nullptr && module->getMetadataVersion (dsp) != 0
        && module->getControlKey != nullptr;
    const auto textOf = [] (const char* text) { return MiniPlugin::Utf8Stream::decode (text != nullptr ? text : ""); };

    for (int c = 0; c < juce::jmin (hostControls.size(), (int) vemra::Tarpo::parameters); ++c)
    {
        const auto& host = hostControls.getReference (c);
        hostToLive[(size_t) c] = -1;

        int candidate = -1, candidates = 0, sameName = 0;
        if (keyed && host.hasProperty ("key"))
        {
            const auto key = host["key"].toString();
            if (key.isEmpty())
                continue;
            for (int b = 0; b < liveCount; ++b)
                if (textOf (module->getControlKey (dsp, b)) == key)
                    candidate = b, ++candidates;
        }
        else
        {
            const auto name = host["name"].toString();
            for (const auto& other : hostControls)
                sameName += other["name"].toString() == name ? 1 : 0;
            for (int b = 0; b < liveCount; ++b)
                if (textOf (module->getControlName (dsp, b)) == name)
                    candidate = b, ++candidates;
        }

        const auto type = (int) host["type"];
        if (candidates == 1 && sameName <= 1 && type != 0 && type == module->getControlType (dsp, candidate))
            hostToLive[(size_t) c] = candidate;
    }
}

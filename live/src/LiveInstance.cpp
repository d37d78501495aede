/*
 * Owns one proxy instance's DSP from a loaded build and the tables that describe its controls.
 * destroyDsp saves the user's control values and tears the DSP down through the module's fault
 * guard; a fault passes the DSP to Platform::leaveUnfreed instead. Either way forgetDsp then
 * clears the rate, the host map and the control tables. mapHostControls matches each host control
 * to one build control by key, or by name when the build has no keys, and records the match in
 * hostToLive.
 */
#include "LiveInstance.h"
#include "platform/LeakCheck.h"
#include "records/Utf8Stream.h"

#include <limits>

LiveInstance::LiveInstance (std::string fileName) : name (std::move (fileName))
{
    // Each per-control table gets room for maxControls entries here, once; forgetHostValues then
    // marks every host control unmapped.
    remembered.reserve (maxControls);
    kept.reserve (maxControls);
    schema.reserve (maxControls);
    keys.reserve (maxControls);
    scopes.reserve (maxControls);
    keyBytes.reserve (maxControls);
    scopeStarts.reserve (maxControls);
    scopeSizes.reserve (maxControls);
    canonicalIndices.reserve (maxControls);
    forgetHostValues();
}

bool LiveInstance::destroyDsp()
{
    // With no DSP or no module there is nothing to call into, so the state is cleared and the
    // teardown counts as done.
    if (dsp == nullptr || module == nullptr)
    {
        forgetDsp();
        return true;
    }
    // What the user set survives the instance: the next one (another build, another rate)
    // starts from it. One that faults as its values are read, or as it is destroyed, is not
    // called again.
    if (! rememberControls()
        || ! module->guarded ("soundDestroy", Engine::entryOf (module->destroy), [this] { module->destroy (dsp); }))
    {
        // false tells the caller the build faulted during the teardown.
        abandonDsp();
        return false;
    }
    forgetDsp();
    return true;
}

void LiveInstance::abandonDsp()
{
    Platform::leaveUnfreed (dsp);
    forgetDsp();
}

void LiveInstance::forgetDsp()
{
    dsp = nullptr;
    rate = 0.0f;
    forgetHostValues();
    clearControls();
}

void LiveInstance::clearControls()
{
    schema.clear();
    keys.clear();
    scopes.clear();
    keyBytes.clear();
    scopeStarts.clear();
    scopeSizes.clear();
    canonicalIndices.clear();
    settled = false;
}

void LiveInstance::forgetHostValues()
{
    // -1 means no live control. A NaN last value compares unequal to every float, so the first
    // value the host sends never equals it.
    hostToLive.fill (-1);
    lastHostValue.fill (std::numeric_limits<float>::quiet_NaN());
}

bool LiveInstance::mapHostControls (const juce::Array<juce::var>& hostControls)
{
    // Each call into the build on its own under the guard; after a fault nothing more is asked.
    bool intact = true;
    const auto ask = [&] (const char* exportName, auto* function, auto... arguments) {
        // answer starts value-initialised, so after a fault ask returns zero. Because of &&, no
        // later call reaches the build.
        decltype (function (dsp, arguments...)) answer {};
        intact = intact
            && module->guarded (exportName, Engine::entryOf (function), [&] { answer = function (dsp, arguments...); });
        return intact ? answer : decltype (answer) {};
    };
    // The text is read inside the guard too: a wild pointer from the sound faults in strlen.
    const auto textOf = [&] (const char* exportName, auto* function, int index) {
        juce::String text;
        intact = intact && module->guarded (exportName, Engine::entryOf (function), [&] {
            const char* answer = function (dsp, index);
            text = MiniPlugin::Utf8Stream::decode (answer != nullptr ? answer : "");
        });
        return text;
    };

    // A fault here gives 0 live controls, so no host control finds a candidate.
    const auto liveCount = juce::jmin (ask ("soundGetNumControls", module->getNumControls),
                                       (int) vemra::Tarpo::parameters);
    // Keys are used only when the build exports both entries and reports a nonzero version;
    // otherwise matching goes by name.
    const bool keyed = module->getMetadataVersion != nullptr
        && ask ("soundGetControlMetadataVersion", module->getMetadataVersion) != 0 && module->getControlKey != nullptr;

    for (int c = 0; c < juce::jmin (hostControls.size(), (int) vemra::Tarpo::parameters); ++c)
    {
        const auto& host = hostControls.getReference (c);
        // Reset first, so a control mapped by an earlier call stays unmapped unless it matches
        // again now.
        hostToLive[(size_t) c] = -1;

        int candidate = -1, candidates = 0, sameName = 0;
        if (keyed && host.hasProperty ("key"))
        {
            const auto key = host["key"].toString();
            // An empty key leaves the control unmapped rather than falling back to its name.
            if (key.isEmpty())
                continue;
            for (int b = 0; b < liveCount; ++b)
                if (textOf ("soundGetControlKey", module->getControlKey, b) == key)
                    candidate = b, ++candidates;
        }
        else
        {
            const auto name = host["name"].toString();
            // The count includes the control itself, so 1 means its name is unique among the host
            // controls.
            for (const auto& other : hostControls)
                sameName += other["name"].toString() == name ? 1 : 0;
            for (int b = 0; b < liveCount; ++b)
                if (textOf ("soundGetControlName", module->getControlName, b) == name)
                    candidate = b, ++candidates;
        }

        const auto type = (int) host["type"];
        // Any ambiguity leaves the control unmapped. Two host controls named "Gain" give sameName
        // 2, so neither maps. Two build controls with the key give candidates 2, and type 0 never
        // maps. Host type 3 with exactly one match of type 3 maps c to that index.
        if (candidates == 1 && sameName <= 1 && type != 0
            && type == ask ("soundGetControlType", module->getControlType, candidate))
            hostToLive[(size_t) c] = candidate;
    }
    return intact;
}

// The live controls of one instance's DSP instance: described when it is made, and the
// values the user set remembered by key, so that the next DSP instance (another build, another
// sample rate) starts from them.
#include "LiveInstance.h"
#include "records/Utf8Stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Type = MiniPlugin::Parameter::Type;

/** Buttons and meters are the sound's own to set, and a control without a type holds nothing. */
bool holdsValue (int type) { return type != Type::NONE && type != Type::BUTTON && type != Type::METER; }

/** Calls into the build, each under the guard; after a fault nothing more is asked and every
    answer is empty. */
struct BuildCalls
{
    BelmorTarpo::Module& module;
    MiniPlugin::Handle dsp;
    bool intact = true;

    template <typename Function, typename... Arguments>
    auto number (const char* exportName, Function* function, Arguments... arguments)
    {
        decltype (function (dsp, arguments...)) answer {};
        intact = intact
            && module.guarded (exportName, Engine::entryOf (function), [&] { answer = function (dsp, arguments...); });
        return intact ? answer : decltype (answer) {};
    }

    /** The text is read inside the guard too: a wild pointer from the sound faults in strlen. */
    template <typename Function>
    juce::String text (const char* exportName, Function* function, int index)
    {
        juce::String read;
        intact = intact && module.guarded (exportName, Engine::entryOf (function), [&] {
            const char* answer = function (dsp, index);
            read = MiniPlugin::Utf8Stream::decode (answer != nullptr ? answer : "");
        });
        return read;
    }
};
} // namespace

bool LiveInstance::describeControls (int count)
{
    clearControls();
    settled = false;
    auto& build = *module;
    BuildCalls calls { build, dsp };
    // Without key metadata the keys come from the build's recorded metadata, and a control is
    // an input when the host drives it.
    const bool keyed = build.getMetadataVersion != nullptr
        && calls.number ("soundGetControlMetadataVersion", build.getMetadataVersion) != 0;
    const int described = std::min ({ count, maxControls, build.metadataControlCount() });

    for (int d = 0; d < described && calls.intact; ++d)
    {
        bool input = std::find (hostToLive.begin(), hostToLive.end(), d) != hostToLive.end();
        if (keyed && build.isControlInput != nullptr)
            input = calls.number ("soundIsControlInput", build.isControlInput, d) != 0;

        const auto key = keyed && build.getControlKey != nullptr
            ? calls.text ("soundGetControlKey", build.getControlKey, d)
            : BelmorTarpo::makeControlKey (build.metadata, d);
        const auto scope = keyed && build.getControlScope != nullptr
            ? calls.text ("soundGetControlScope", build.getControlScope, d)
            : juce::String();
        const auto start = keyed && build.getControlScopeStart != nullptr
            ? calls.number ("soundGetControlScopeStart", build.getControlScopeStart, d)
            : 0;
        const auto size = keyed && build.getControlScopeSize != nullptr
            ? calls.number ("soundGetControlScopeSize", build.getControlScopeSize, d)
            : count;
        const auto canonical = build.getControlCanonicalIndex != nullptr
            ? std::clamp ((int) calls.number ("soundGetControlCanonicalIndex", build.getControlCanonicalIndex, d), 0, d)
            : d;
        const auto type = (int) calls.number ("soundGetControlType", build.getControlType, d);

        // A control without a key is still told apart from the others, but never taken for a
        // control of another DSP instance.
        const auto identity = key.isNotEmpty() ? key : "@" + juce::String (createCount) + "/" + juce::String (d);
        keys.push_back (identity);
        keyBytes.push_back (identity.toStdString());
        scopes.push_back (scope);
        scopeStarts.push_back (start);
        scopeSizes.push_back (size);
        canonicalIndices.push_back (canonical);
        // A range the metadata does not record bounds nothing: the user's value is kept as set.
        const auto unbounded = std::numeric_limits<float>::infinity();
        schema.push_back ({ key.toStdString(), type, build.metadataControlNumber (d, "min", -unbounded),
                            build.metadataControlNumber (d, "max", unbounded), input });
    }
    return calls.intact;
}

bool LiveInstance::rememberControls() { return remember (-1); }

bool LiveInstance::rememberControlGroup (int control)
{
    return control >= 0 && control < (int) schema.size() ? remember (control) : true;
}

bool LiveInstance::remember (int group)
{
    // A DSP instance that never got the remembered values holds only its initial ones: they
    // must not replace what the user set.
    if (dsp == nullptr || module == nullptr || ! settled)
        return true;

    BuildCalls calls { *module, dsp };
    for (size_t i = 0; i < schema.size() && calls.intact; ++i)
    {
        const auto& control = schema[i];
        if ((group >= 0 && canonicalIndices[i] != canonicalIndices[(size_t) group]) || control.input
            || ! holdsValue (control.type) || control.name.empty())
            continue;

        const auto value = calls.number ("soundGetControlValue", module->getControlValue, (int) i);
        if (! calls.intact || ! std::isfinite (value))
            continue;

        const auto same = std::find_if (remembered.begin(), remembered.end(),
                                        [&] (const Remembered& entry) { return entry.name == control.name; });
        if (same != remembered.end())
        {
            same->type = control.type;
            same->value = value;
        }
        else if ((int) remembered.size() < maxControls)
        {
            remembered.push_back ({ control.name, control.type, value });
        }
    }
    return calls.intact;
}

bool LiveInstance::reapplyRememberedControls()
{
    BuildCalls calls { *module, dsp };
    kept.clear();
    for (size_t i = 0; i < schema.size() && calls.intact; ++i)
    {
        const auto& control = schema[i];
        if (control.input || ! holdsValue (control.type) || control.minimum > control.maximum)
            continue;

        const auto same = std::find_if (remembered.begin(), remembered.end(), [&] (const Remembered& entry) {
            return entry.name == control.name && entry.type == control.type;
        });
        if (same == remembered.end())
            continue;

        const auto value = std::clamp (same->value, control.minimum, control.maximum);
        calls.number ("soundOnControl", module->onControl, (int) i, value);
        kept.push_back ({ control.name, control.type, value });
    }
    if (! calls.intact)
        return false; // what was remembered stays for the next DSP instance

    // Values whose control went, changed its type or became an input are forgotten.
    remembered.swap (kept);
    settled = true;
    return true;
}

bool LiveInstance::userOwns (int index) const
{
    if (index < 0 || index >= (int) schema.size() || schema[(size_t) index].input)
        return false;

    for (size_t g = 0; g < schema.size(); ++g)
        if (canonicalIndices[g] == canonicalIndices[(size_t) index] && ! schema[g].name.empty()
            && std::any_of (remembered.begin(), remembered.end(),
                            [&] (const Remembered& entry) { return entry.name == schema[g].name; }))
            return true;
    return false;
}

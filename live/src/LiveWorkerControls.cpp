// The worker's side of the live controls: the host's automation turned into keyed edits, the
// user's queued edits, presets and resets applied to the instance they were made for, and the
// selected instance's controls described to the window and the host.
#include "LiveWorker.h"

#include <algorithm>
#include <array>

namespace
{
using Type = MiniPlugin::Parameter::Type;

const char* const changedControlText =
    "A queued control changed or was removed by the build; the edit was not applied.";
const char* const presetFailedText = "The live preset could not be applied.";
const char* const changedPresetText = "A queued preset changed or was removed by the build; it was not applied.";

/** What a reset sends back to its initial value: the controls that hold a value the user sets. */
bool resets (int type)
{
    return type == Type::ROTARY || type == Type::TOGGLE || type == Type::SLIDER || type == Type::MENU
        || type == Type::WHEEL;
}
} // namespace

void LiveWorker::takeHostAutomation()
{
    const int taken = session.pendingControls->take (automation);
    if (taken == 0)
        return;

    // The schema is compared under the lock that every new description takes: an index read
    // here names the control the host meant.
    const std::lock_guard<std::mutex> lock (session.messagesLock);
    const auto schema = session.schemaCounter.load();
    for (int i = 0; i < taken; ++i)
    {
        const auto& value = automation[(size_t) i];
        if (value.schema != schema)
            continue;
        if (value.index >= 0)
            session.queueControlEdit (value.index, value.value);
        else
            session.queuePreset ((int) value.value);
    }
}

bool LiveWorker::applyQueuedEdits (LiveInstance& instance)
{
    {
        const std::lock_guard<std::mutex> lock (session.messagesLock);
        session.controlQueue->takeFor (instance.name, edits);
    }

    auto& module = *instance.module;
    const auto* presets = module.metadata.getProperty ("presets", {}).getArray();
    // After a fault the records not yet applied wait for the instance's next DSP, in order.
    std::size_t applied = 0;
    const auto faulted = [&] {
        const std::lock_guard<std::mutex> lock (session.messagesLock);
        session.controlQueue->putBack (edits.begin() + (std::ptrdiff_t) applied + 1, edits.end());
        return false;
    };
    for (; applied < edits.size(); ++applied)
    {
        const auto& edit = edits[applied];
        if (edit.kind == QueuedEdit::controlEdit)
        {
            // By key and type: a rebuild may have moved the control, renamed or retyped it.
            int found = -1;
            for (size_t b = 0; b < instance.schema.size() && found < 0; ++b)
                if (instance.keyBytes[b] == edit.key && instance.schema[b].type == edit.type
                    && ! instance.schema[b].input)
                    found = (int) b;

            int result = 1;
            if (found >= 0 && ! module.guarded ("soundOnControl", Engine::entryOf (module.onControl), [&] {
                    result = module.onControl (instance.dsp, found, edit.value);
                }))
                return faulted();
            if (found >= 0 && result == 0)
            {
                if (! instance.rememberControlGroup (found))
                    return faulted();
            }
            else
            {
                tell (changedControlText);
            }
        }
        else if (edit.kind >= 0)
        {
            // By name in the live build's own presets: it may have reordered them.
            const auto name = juce::String::fromUTF8 (edit.key.c_str());
            int index = -1, named = 0;
            for (int q = 0; presets != nullptr && q < presets->size(); ++q)
                if (presets->getReference (q).getProperty ("name", {}).toString() == name)
                    index = q, ++named;

            if (named != 1)
            {
                tell (changedPresetText);
                continue;
            }
            int result = 0;
            if (! module.guarded ("soundOnPreset", Engine::entryOf (module.onPreset),
                                  [&] { result = module.onPreset (instance.dsp, index); }))
                return faulted();
            if (result != 0)
                tell (presetFailedText);
            else if (! instance.rememberControls())
                return faulted();
        }
        else
        {
            for (size_t b = 0; b < instance.schema.size(); ++b)
            {
                const auto& control = instance.schema[b];
                if (control.input || ! resets (control.type))
                    continue;
                const auto initial = module.metadataControlNumber ((int) b, "initial");
                if (! module.guarded ("soundOnControl", Engine::entryOf (module.onControl),
                                      [&] { module.onControl (instance.dsp, (int) b, initial); }))
                    return faulted();
            }
            if (! instance.rememberControls())
                return faulted();
        }
    }
    return true;
}

bool LiveWorker::publishControls (const LiveInstance& instance)
{
    // The values are asked before the lock is taken: no call into the build runs under it.
    auto& module = *instance.module;
    const auto described = std::min ((int) instance.schema.size(), BelmorTarpo::maxLiveControls);
    for (int d = 0; d < described; ++d)
        if (! module.guarded ("soundGetControlValue", Engine::entryOf (module.getControlValue),
                              [&] { shownValues[(size_t) d] = module.getControlValue (instance.dsp, d); }))
            return false;

    int unmatched = 0;
    if (const auto* hostControls = hostMetadata.getProperty ("controls", {}).getArray())
        for (int c = 0; c < std::min (hostControls->size(), (int) vemra::Tarpo::parameters); ++c)
            if (const auto type = (int) hostControls->getReference (c).getProperty ("type", 0);
                instance.hostToLive[(size_t) c] < 0 && type != Type::NONE && type != Type::METER)
                ++unmatched;
    session.unmatchedControls = unmatched;

    const std::lock_guard<std::mutex> lock (session.messagesLock);
    const auto count = std::min (session.liveControlCount.load(), described);
    // The newest edit waiting for each canonical group, found in one walk of the queue (it is
    // under the lock, at every block of the selected instance).
    std::array<const QueuedEdit*, BelmorTarpo::maxLiveControls> waiting {};
    session.controlQueue->forEachEdit (instance.name, [&] (const QueuedEdit& record) {
        for (int g = 0; g < count; ++g)
            if (instance.keyBytes[(size_t) g] == record.key)
            {
                waiting[(size_t) instance.canonicalIndices[(size_t) g]] = &record; // a later one is newer
                break;
            }
    });
    bool changed = false, renamed = false;
    int editable = 0;
    for (int d = 0; d < BelmorTarpo::maxLiveControls; ++d)
    {
        const auto at = (size_t) d;
        // Beyond the described controls nothing is an input.
        const bool input = d < count && instance.schema[at].input;
        changed = changed || session.inputFlags[at].load() != input;
        session.inputFlags[at] = input;
        if (d >= count)
            continue;

        static const juce::String rootScope ("root"); // made once: this runs at every block
        const auto& scope = instance.scopes[at].isEmpty() ? rootScope : instance.scopes[at];
        renamed = renamed || session.controlKeys[at] != instance.keys[at]
            || session.controlTypes[at] != instance.schema[at].type;
        changed = changed || session.controlScopes[at] != scope
            || session.canonicalIndices[at] != instance.canonicalIndices[at]
            || session.scopeStarts[at] != instance.scopeStarts[at] || session.scopeSizes[at] != instance.scopeSizes[at];
        session.controlKeys[at] = instance.keys[at];
        session.controlTypes[at] = instance.schema[at].type;
        session.controlScopes[at] = scope;
        session.canonicalIndices[at] = instance.canonicalIndices[at];
        session.scopeStarts[at] = instance.scopeStarts[at];
        session.scopeSizes[at] = instance.scopeSizes[at];

        // An edit still waiting for any control of the group shows, so that a widget does not
        // jump back to the value the sound has until the worker applies it.
        const auto* newest = waiting[(size_t) instance.canonicalIndices[at]];
        session.controlValues[at] = newest != nullptr ? newest->value : shownValues[at];

        if (! input && instance.schema[at].type != Type::METER)
            ++editable;
    }
    session.editableControls = editable;

    // The host's pending values name controls by index: one meant for a control that has
    // since been described as another is dropped. The panel rebuilds only on a change.
    if (renamed)
        ++session.schemaCounter;
    if (changed || renamed)
        ++session.changeCounter;
    return true;
}

void LiveWorker::tell (const char* text)
{
    const juce::String said (text);
    const std::lock_guard<std::mutex> lock (session.messagesLock);
    session.notice = said;
    session.statusText = said;
}

// The Sound host's controls and presets: values sent to the sound from the window, a host's
// automation and the audio thread's queue, read back, and the presets it names.
#include "engine/hosts/SoundPlugin.h"

#include "records/MiniPluginText.h"
#include "hosts/ExportTable.h"
#include "hosts/SoundParts.h"
#include "hosts/SoundPluginCall.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine
{
void SoundPlugin::sendToSound (int index, float value, CallThread thread)
{
    lastSent[(size_t) index] = value;

    if (isAttached())
    {
        appendEvent (Debug::makeEvent (Debug::EventKind::control, (std::uint32_t) index, Debug::floatWord (value)));
        return;
    }

    const auto& from = exports;
    auto* sound = instance;
    std::int32_t result = 0;
    if (! callSound (thread, "MySound::onControl", entryOf (from.onControl),
                     [&] { result = from.onControl (sound, (std::int32_t) index, value); }))
        faulted = true;
    else if (result != 0)
        status.code = statusExportMissing;
}

void SoundPlugin::flushQueue()
{
    // The lock is held (the audio thread, or a re-creation).
    ControlChange change;
    while (queue.pop (change))
        sendToSound (change.index, controls.clamp (change.index, change.value), CallThread::audio);
}

void SoundPlugin::sendChangedValues (CallThread thread)
{
    // A value that changed without passing through the queue (a load that kept it, a full
    // queue) still reaches the sound before it runs.
    for (int i = 0; i < controlCount && ! faulted; ++i)
        if (const float stored = controls.valueAt (i); stored != lastSent[(size_t) i])
            sendToSound (i, controls.clamp (i, stored), thread);
}

ControlChange SoundPlugin::flushQueueFromMessageThread()
{
    ControlChange change, last { -1, 0.0f };
    {
        const juce::ScopedLock scope (lock);
        while (queue.pop (change))
            sending.push_back (change);
    }

    // Sent without the lock: the caller keeps the audio thread away from the sound.
    for (auto& waiting : sending)
    {
        last = { waiting.index, controls.clamp (waiting.index, waiting.value) };
        sendToSound (last.index, last.value);
    }
    sending.clear();
    return last;
}

void SoundPlugin::readBack (CallThread thread)
{
    if (instance == nullptr)
        return;

    std::array<float, maxControls> values {};
    const int count = controlCount;
    const auto& from = exports;
    auto* sound = instance;

    if (! callSound (thread, "MySound::getControlValue", entryOf (from.getControlValue), [&] {
            for (int i = 0; i < count; ++i)
                values[(size_t) i] = from.getControlValue (sound, i);
        }))
    {
        faulted = true;
        return;
    }

    // A value the sound changed itself comes back, unless a newer one arrived meanwhile
    // (that one is queued and reaches the sound before its next block).
    for (int i = 0; i < count; ++i)
    {
        const float value = values[(size_t) i];
        if (! std::isfinite (value) || value == lastSent[(size_t) i])
            continue;

        controls.replaceIfUnchanged (i, lastSent[(size_t) i], value);
        lastSent[(size_t) i] = value;
    }
}

//==============================================================================
void SoundPlugin::onControl (int index, float value)
{
    if (instance == nullptr || index < 0 || index >= controlCount || ! std::isfinite (value))
        return;

    controls.set (index, value, false);
    const float stored = controls.valueAt (index);
    const auto lastSentChange = flushQueueFromMessageThread();

    if (lastSentChange.index != index || lastSentChange.value != stored)
        sendToSound (index, stored);
}

void SoundPlugin::setControlValue (int index, float value, bool normalised)
{
    // Clamped either way: a host's state may hold any number, and the copy shown to the
    // window and the host never leaves the control's range.
    float stored = 0.0f, previous = 0.0f;
    if (! controls.set (index, value, normalised, &stored, &previous))
        return;

    // A change that finds the queue full is dropped: the value goes back to what it was,
    // unless a newer change arrived meanwhile.
    if (! queue.push ({ index, stored }))
    {
        controls.replaceIfUnchanged (index, stored, previous);
        status.code = statusExportMissing;
    }
}

int SoundPlugin::getNumQueued() { return queue.size(); }

void SoundPlugin::onPreset (int index)
{
    if (instance == nullptr || index < 0)
        return;

    faulted = false;
    flushQueueFromMessageThread();

    if (isAttached())
    {
        appendEvent (Debug::makeEvent (Debug::EventKind::preset, (std::uint32_t) index));
        return;
    }

    const auto& from = exports;
    auto* sound = instance;
    std::int32_t result = 0;
    if (! callSound (CallThread::message, "MySound::onPreset", entryOf (from.onPreset),
                     [&] { result = from.onPreset (sound, (std::int32_t) index); }))
        return;

    if (result != 0)
        status.code = statusExportMissing;

    readBack();
}

void SoundPlugin::selectPreset (int index)
{
    if (index >= 0 && index < getNumPresets())
        onPreset (index);
}

int SoundPlugin::getNumPresets()
{
    if (instance == nullptr || exports.getNumPresets == nullptr)
        return 0;

    const auto& from = exports;
    auto* sound = instance;
    std::int32_t count = 0;
    if (! callSound (CallThread::message, "MySound::getNumPresets", entryOf (from.getNumPresets),
                     [&] { count = from.getNumPresets (sound); }))
        return 0;

    return std::clamp<int> (count, 0, maxPresets);
}

juce::String SoundPlugin::getPresetName (int index)
{
    if (instance == nullptr || exports.getPresetName == nullptr || index < 0 || index >= getNumPresets())
        return {};

    const auto& from = exports;
    auto* sound = instance;
    char copy[MiniPlugin::CAPTION_LENGTH + 1] {};
    if (! callSound (CallThread::message, "MySound::getPresetName", entryOf (from.getPresetName), [&] {
            if (const char* name = from.getPresetName (sound, (std::int32_t) index); name != nullptr)
                std::memcpy (copy, name, strnlen (name, MiniPlugin::CAPTION_LENGTH));
        }))
        return {};

    return MiniPlugin::MiniPluginText::toString (copy, sizeof (copy));
}

void SoundPlugin::getPresetNames (juce::StringArray& list)
{
    list.clear();

    for (int i = 0; i < getNumPresets(); ++i)
        list.add (getPresetName (i));
}

//==============================================================================
bool SoundPlugin::copyControls (MiniPlugin::Parameters& into) { return controls.copyTo (into); }

void SoundPlugin::adopt (const MiniPlugin::Parameters& accepted, bool keepValues)
{
    // The lock is held.
    controls.adopt (accepted, keepValues);
    takeRecords (accepted);
}

void SoundPlugin::takeRecords (const MiniPlugin::Parameters& accepted) noexcept
{
    // The sound starts with the values its record holds; those the host keeps reach it
    // through sendChangedValues.
    controlCount = (int) std::min<std::uint32_t> (accepted.count, MiniPlugin::MAX_PARAMETERS);
    for (int i = 0; i < maxControls; ++i)
        lastSent[(size_t) i] = i < controlCount ? accepted.items[i].value : 0.0f;
}

int SoundPlugin::getNumControls() { return controls.size(); }

float SoundPlugin::getControlValue (int index, bool normalised) { return controls.get (index, normalised); }

juce::String SoundPlugin::getControlName (int index) { return controls.name (index); }

juce::String SoundPlugin::getControlText (int index) { return juce::String (getControlValue (index, false), 2); }

float SoundPlugin::getDebugControl (int index) { return getControlValue (index, false); }

void SoundPlugin::setDebugControl (int index, float value) { controls.set (index, value, false); }
} // namespace Engine

// The live controls as the window and the host see them: described from a build's metadata,
// edited by key through the session's queue, which the worker applies to the selected
// instance's DSP.
#include "live/BelmorTarpo.h"

#include "LiveControlQueue.h"
#include "LivePendingControls.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const editQueueFullText = "Control queue is full; the edit was not accepted.";
const char* const presetQueueFullText = "Control queue is full; the preset was not accepted.";
const char* const presetNamesText = "Live presets need unique names; the preset was not queued.";

int intOr (const juce::var& object, const char* name, int otherwise)
{
    const auto value = object.getProperty (name, {});
    return value.isVoid() ? otherwise : (int) value;
}

juce::StringArray presetNamesOf (const juce::var& schema)
{
    juce::StringArray names;
    if (const auto* presets = schema.getProperty ("presets", {}).getArray())
        for (const auto& entry : *presets)
            names.add (entry.getProperty ("name", {}).toString());
    return names;
}
} // namespace

juce::String BelmorTarpo::makeControlKey (const juce::var& metadata, int index)
{
    const auto* controls = metadata.getProperty ("controls", {}).getArray();
    if (controls == nullptr || index < 0 || index >= controls->size())
        return {};

    juce::String key ("root/");
    if (const auto* groups = metadata.getProperty ("groups", {}).getArray())
        for (const auto& group : *groups)
        {
            const int start = intOr (group, "start", 0);
            if (start <= index && start + intOr (group, "length", 0) > index)
                key << group.getProperty ("name", {}).toString() << "/";
        }

    const auto name = controls->getReference (index).getProperty ("name", {}).toString();
    int before = 0;
    for (int i = 0; i < index; ++i)
        if (controls->getReference (i).getProperty ("name", {}).toString() == name)
            ++before;
    return key + name + "/" + juce::String (before);
}

void BelmorTarpo::applyControlSchema (const juce::var& metadata)
{
    controlSchema = metadata;
    const auto* controls = metadata.getProperty ("controls", {}).getArray();
    const int count = controls != nullptr ? std::clamp (controls->size(), 0, maxLiveControls) : 0;
    const auto selected = selectedInstance.toStdString();

    for (int c = 0; c < count; ++c)
    {
        const auto& control = controls->getReference (c);
        const auto index = (size_t) c;
        controlMinimum[index] = (float) (double) control.getProperty ("min", 0.0);
        controlMaximum[index] = (float) (double) control.getProperty ("max", 0.0);
        controlValues[index] = (float) (double) control.getProperty ("initial", 0.0);
        const auto key = control.getProperty ("key", {});
        controlKeys[index] = key.isVoid() ? makeControlKey (metadata, c) : key.toString();
        controlNames[index] = control.getProperty ("name", {}).toString();
        controlTypes[index] = intOr (control, "type", 0);
        const auto scope = control.getProperty ("scope", {}).toString();
        controlScopes[index] = scope.isEmpty() ? juce::String ("root") : scope;
        canonicalIndices[index] = std::clamp (intOr (control, "canonical", c), 0, c);
        scopeStarts[index] = intOr (control, "scopeStart", 0);
        scopeSizes[index] = intOr (control, "scopeSize", count);
        // A sound whose metadata says nothing of inputs shows no editable control until the
        // worker has described the live build's own.
        const auto input = control.getProperty ("input", {});
        inputFlags[index] = input.isVoid() || (bool) input;
    }

    // A value waiting for the selected instance is shown instead of the initial one: first
    // the control's own, then, for an editable control, the newest of its canonical group.
    std::array<const QueuedEdit*, maxLiveControls> waiting {};
    for (int c = 0; c < count; ++c)
    {
        if (controlKeys[(size_t) c].isNotEmpty())
            waiting[(size_t) c] = controlQueue->newestEdit (selected, controlKeys[(size_t) c].toStdString());
        if (waiting[(size_t) c] != nullptr)
            controlValues[(size_t) c] = waiting[(size_t) c]->value;
    }

    for (int c = 0; c < count; ++c)
    {
        if (inputFlags[(size_t) c])
            continue;
        const QueuedEdit* newest = nullptr;
        for (int g = 0; g < count; ++g)
            if (canonicalIndices[(size_t) g] == canonicalIndices[(size_t) c] && waiting[(size_t) g] != nullptr
                && (newest == nullptr || waiting[(size_t) g]->sequence > newest->sequence))
                newest = waiting[(size_t) g];
        if (newest != nullptr)
            controlValues[(size_t) c] = newest->value;
    }

    liveControlCount = count;
    livePresetCount = presetNamesOf (metadata).size();
    ++schemaCounter;
    ++changeCounter;
}

bool BelmorTarpo::queueLiveControl (int index, float value)
{
    if (index < 0 || index >= liveControlCount.load() || inputFlags[(size_t) index].load() || ! std::isfinite (value))
        return false;

    const std::lock_guard<std::mutex> lock (messagesLock);
    return queueControlEdit (index, value);
}

bool BelmorTarpo::queueControlEdit (int index, float value)
{
    const auto at = (size_t) index;
    if (index < 0 || index >= liveControlCount.load() || inputFlags[at].load() || ! std::isfinite (value)
        || selectedInstance.isEmpty() || controlKeys[at].isEmpty())
        return false;

    const float low = controlMinimum[at].load();
    const float clamped = value < low ? low : std::min (value, controlMaximum[at].load());
    QueuedEdit record;
    record.instance = selectedInstance.toStdString();
    record.key = controlKeys[at].toStdString();
    record.type = controlTypes[at];
    record.kind = QueuedEdit::controlEdit;
    record.value = clamped;
    if (! controlQueue->push (std::move (record)))
    {
        notice = editQueueFullText;
        statusText = editQueueFullText;
        return false;
    }

    for (int i = 0; i < liveControlCount.load(); ++i)
        if (canonicalIndices[(size_t) i] == canonicalIndices[at])
            controlValues[(size_t) i] = clamped;
    return true;
}

void BelmorTarpo::queueLivePreset (int index)
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    queuePreset (index);
}

void BelmorTarpo::queuePreset (int index)
{
    const auto names = presetNamesOf (controlSchema);
    if (index < -1 || index >= names.size())
        return;

    const auto name = index >= 0 ? names[index] : juce::String();
    if (index >= 0 && (name.isEmpty() || std::count (names.begin(), names.end(), name) != 1))
    {
        notice = presetNamesText;
        statusText = presetNamesText;
        return;
    }
    if (selectedInstance.isEmpty())
        return;

    QueuedEdit record;
    record.instance = selectedInstance.toStdString();
    record.key = name.toStdString();
    record.kind = index >= 0 ? index : QueuedEdit::reset;
    if (! controlQueue->push (std::move (record)))
    {
        notice = presetQueueFullText;
        statusText = presetQueueFullText;
    }
}

juce::StringArray BelmorTarpo::getLivePresetNames() const
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    return presetNamesOf (controlSchema);
}

juce::var BelmorTarpo::getControlSchema() const
{
    // A deep copy: a copied var shares its objects, and a caller that changed one would
    // change the schema beside the worker's reads without the lock.
    const std::lock_guard<std::mutex> lock (messagesLock);
    return controlSchema.clone();
}

float BelmorTarpo::getControlValue (int index) const noexcept
{
    return index >= 0 && index < maxLiveControls ? controlValues[(size_t) index].load() : 0.0f;
}

float BelmorTarpo::getControlMinimum (int index) const noexcept
{
    return index >= 0 && index < maxLiveControls ? controlMinimum[(size_t) index].load() : 0.0f;
}

float BelmorTarpo::getControlMaximum (int index) const noexcept
{
    return index >= 0 && index < maxLiveControls ? controlMaximum[(size_t) index].load() : 0.0f;
}

bool BelmorTarpo::isControlInput (int index) const noexcept
{
    return index >= 0 && index < maxLiveControls && inputFlags[(size_t) index].load();
}

juce::String BelmorTarpo::getControlKey (int index) const
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    return index >= 0 && index < maxLiveControls ? controlKeys[(size_t) index] : juce::String();
}

int BelmorTarpo::getControlType (int index) const
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    return index >= 0 && index < maxLiveControls ? controlTypes[(size_t) index] : 0;
}

juce::String BelmorTarpo::getControlScope (int index) const
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    return index >= 0 && index < maxLiveControls ? controlScopes[(size_t) index] : juce::String();
}

int BelmorTarpo::getCanonicalIndex (int index) const
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    return index >= 0 && index < maxLiveControls ? canonicalIndices[(size_t) index] : 0;
}

float BelmorTarpo::getNormalisedLiveControl (int index) const noexcept
{
    if (index < 0 || index >= liveControlCount.load())
        return 0.0f;
    // Kept within [0, 1] for the host: a shown value may lie outside the range (an initial
    // value the metadata puts there, a waiting edit shown after the range shrank).
    // In double: the span of a range as wide as a float allows is beyond a float.
    const double low = getControlMinimum (index), high = getControlMaximum (index);
    const double normalised = (getControlValue (index) - low) / (high - low);
    return high == low || ! std::isfinite (normalised) ? 0.0f : (float) std::clamp (normalised, 0.0, 1.0);
}

void BelmorTarpo::setNormalisedLiveControl (int index, float normalised) noexcept
{
    // The stamp is read before the tables: a value worked out from a description that is
    // being replaced then carries the old stamp, which the worker drops.
    const auto schema = schemaCounter.load();
    if (index < 0 || index >= liveControlCount.load() || isControlInput (index) || ! std::isfinite (normalised))
        return;

    auto& shown = controlValues[(size_t) index];
    float before = shown.load();
    const double low = getControlMinimum (index), high = getControlMaximum (index);
    const auto value = (float) std::clamp (low + (high - low) * (double) normalised, std::min (low, high),
                                           std::max (low, high));
    // The worker makes the keyed edit, and shows the value on the control's aliases then.
    pendingControls->setControl (index, value, schema);
    // Shown at once, unless the value shown changed meanwhile: a description that replaced
    // the tables keeps its own value rather than one meant for the control this index was.
    // One that came between, with the same value shown, gets its own back: the worker drops
    // this value as meant for the old description.
    const float previous = before;
    if (auto placed = value; shown.compare_exchange_strong (before, value) && schemaCounter.load() != schema)
        shown.compare_exchange_strong (placed, previous);
}

juce::String BelmorTarpo::getLiveControlName (int index) const
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    return index >= 0 && index < liveControlCount.load() ? controlNames[(size_t) index] : juce::String();
}

juce::String BelmorTarpo::getLivePresetName (int index) const
{
    const auto names = getLivePresetNames();
    return index >= 0 && index < names.size() ? names[index] : juce::String();
}

void BelmorTarpo::selectLivePreset (int index) noexcept
{
    const auto schema = schemaCounter.load(); // before the count, as for a control
    if (index >= -1 && index < livePresetCount.load())
        pendingControls->setProgram (index, schema);
}

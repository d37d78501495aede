// What the hosts of the legacy mini-plugins (effect and synth) share: the created object,
// the status, the library it came from, and everything that only reads or writes the
// object's control and preset records without calling into it.
//
// The records are checked when the object is created (ControlRecords); reads still clamp
// every count and bound every text, since the mini-plugin may change its records at any
// time afterwards.
//
// The host's parameter calls never touch the object: they read and write the host's own
// copy (HostControls), which outlives every object. The values meet the object's record
// only where nothing else runs in it: before and after each block on the audio thread, and
// on the message thread while the processor keeps the audio thread away.
#pragma once

#include "records/ControlRecords.h"
#include "engine/hosts/HostControls.h"
#include "engine/hosts/IPlugin.h"
#include "engine/hosts/MiniPluginFolder.h"
#include "records/MiniPluginText.h"
#include "platform/DynamicLibrary.h"

#include <plugin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Engine
{
template <typename Object>
class Plugin : public IPlugin
{
public:
    static constexpr int maxControls = (int) MiniPlugin::MAX_PARAMETERS;
    static constexpr int maxPresets = 128;

    bool isSynth() override { return getSynth() != nullptr; }
    bool isLegacy() override { return getEffect() != nullptr; }

    bool copyControls (MiniPlugin::Parameters& into) override { return controls.copyTo (into); }
    std::uint32_t getControlsGeneration() override { return controls.getGeneration(); }

    /** Always 128: the host's control slots, whatever the mini-plugin declares. */
    int getNumControls() override { return maxControls; }

    float getControlValue (int index, bool normalised) override { return controls.get (index, normalised); }
    void setControlValue (int index, float value, bool normalised) override { controls.set (index, value, normalised); }
    juce::String getControlName (int index) override { return controls.name (index); }
    juce::String getControlText (int index) override { return juce::String (getControlValue (index, false), 2); }

    PluginStatus& getStatus() override { return status; }
    int getStatusCode() override { return status.code; }
    void clearStatus() override { status.code = statusOk; }
    bool isLoaded() override { return object != nullptr; }
    bool reload() override { return load (nullptr, false); }
    void listMiniPlugins (juce::StringArray& list) override { MiniPluginFolder::list (status, list); }

    int getNumPresets() override
    {
        return object != nullptr ? (int) std::min<std::uint32_t> (object->presets.count, maxPresets) : 0;
    }

    /** Sets each control the preset has a value for to that value, clamped to the control's
        range, then tells the mini-plugin. Does nothing without an object or for an index
        outside 0 to 127. */
    void selectPreset (int index) override
    {
        if (object == nullptr || index < 0 || index >= maxPresets)
            return;

        const auto& values = object->presets.items[index].values;
        const auto count = std::min<std::uint32_t> (values.count, MiniPlugin::MAX_PARAMETERS);

        for (std::uint32_t i = 0; i < count; ++i)
            if (std::isfinite (values.items[i]))
                controls.set ((int) i, values.items[i], false);

        onPreset (index);
    }

    /** "Invalid" without an object or for an index outside 0 to 127. */
    juce::String getPresetName (int index) override
    {
        if (object == nullptr || index < 0 || index >= maxPresets)
            return "Invalid";

        return textOf (object->presets.items[index].name);
    }

    void getPresetNames (juce::StringArray& list) override
    {
        list.clear();

        for (int i = 0; i < getNumPresets(); ++i)
            list.add (getPresetName (i));
    }

    MiniPlugin::Effect* getEffect() override { return object; }
    const MiniPlugin::Effect* getEffect() const override { return object; }
    MiniPlugin::Synth* getSynth() override { return synth; }
    const MiniPlugin::Synth* getSynth() const override { return synth; }

protected:
    /** The loading thread, before the exchange: writes the fresh object's records into the
        host's spare shape. Returns whether the host's values survive: a reload of the
        mini-plugin whose controls the host keeps keeps the values that still match. */
    bool prepareControls (const Object& fresh, const juce::String& freshName)
    {
        controls.prepare (fresh.parameters);
        return keptName.isNotEmpty() && keptName == freshName;
    }

    /** Part of the exchange, on whichever thread makes it (the audio thread included):
        makes the prepared shape current, and the object's record starts at the values the
        host holds. The loading thread settles the controls afterwards. */
    void commitControls (bool keepValues) noexcept
    {
        controls.commit (keepValues);
        syncedCount = std::min<int> ((int) object->parameters.count, maxControls);
        for (int i = 0; i < syncedCount; ++i)
            object->parameters.items[i].value = synced[(size_t) i] = controls.clamp (i, controls.valueAt (i));
    }

    /** The host's values that changed since the object last saw them go into its record. */
    void pushValues() noexcept
    {
        for (int i = 0; i < syncedCount; ++i)
            if (const float value = controls.valueAt (i); value != synced[(size_t) i])
                object->parameters.items[i].value = synced[(size_t) i] = controls.clamp (i, value);
    }

    /** Values the object set itself come back into the host's copy, unless a newer value
        arrived meanwhile (that one reaches the object with the next push). */
    void takeBackValues() noexcept
    {
        for (int i = 0; i < syncedCount; ++i)
        {
            const float value = object->parameters.items[i].value;
            if (value != synced[(size_t) i] && std::isfinite (value)
                && controls.replaceIfUnchanged (i, synced[(size_t) i], value))
                synced[(size_t) i] = value;
        }
    }

    /** Before the object goes: the host keeps its controls for the next load. */
    void forgetControls() noexcept
    {
        controls.unload();
        syncedCount = 0;
    }

    template <std::uint32_t Size>
    static juce::String textOf (const MiniPlugin::Text<Size>& text)
    {
        return MiniPlugin::MiniPluginText::toString (text.string, sizeof (text.string));
    }

    /** Frees the library and forgets its handle; the object must be gone. */
    void closeLibrary()
    {
        jassert (object == nullptr);
        library.close();
        status.library = nullptr;
    }

    Object* object = nullptr;
    MiniPlugin::Synth* synth = nullptr; // the object when it is a synth
    PluginStatus status;
    Platform::DynamicLibrary library;
    HostControls controls;
    juce::String keptName;                    // the mini-plugin whose controls `controls` holds
    std::array<float, maxControls> synced {}; // what the object's record last held, per control
    int syncedCount = 0;                      // the object's controls, while it exists
};
} // namespace Engine

// What the hosts of the legacy mini-plugins (effect and synth) share: the created object,
// the status, the library it came from, and everything that only reads or writes the
// object's control and preset records without calling into it.
//
// The records are checked when the object is created (ControlRecords); reads still clamp
// every count and bound every text, since the mini-plugin may change its records at any
// time afterwards.
#pragma once

#include "engine/ControlRecords.h"
#include "engine/IPlugin.h"
#include "engine/MiniPluginFolder.h"
#include "engine/MiniPluginText.h"
#include "platform/DynamicLibrary.h"

#include <plugin.h>

#include <algorithm>
#include <cstring>

template <typename Object>
class Plugin : public IPlugin
{
public:
    static constexpr int maxControls = (int) MiniPlugin::MAX_PARAMETERS;
    static constexpr int maxPresets = 128;

    bool isSynth() override { return getSynth() != nullptr; }
    bool isLegacy() override { return getEffect() != nullptr; }

    MiniPlugin::Parameters* getControls() override { return object != nullptr ? &object->parameters : nullptr; }

    /** Always 128: the host's control slots, whatever the mini-plugin declares. */
    int getNumControls() override { return maxControls; }

    float getControlValue (int index, bool normalised) override
    {
        const auto* control = findControl (index);
        if (control == nullptr)
            return 0.0f;

        return normalised ? control->normalise (control->value) : control->value;
    }

    void setControlValue (int index, float value, bool normalised) override
    {
        auto* control = findControl (index);
        if (control == nullptr)
            return;

        if (normalised)
            control->setNormalised (value);
        else
            control->value = ControlRecords::clamp (*control, value);
    }

    juce::String getControlName (int index) override
    {
        const auto* control = findControl (index);
        return control != nullptr ? textOf (control->name) : juce::String();
    }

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
            object->parameters.items[i].value = ControlRecords::clamp (object->parameters.items[i], values.items[i]);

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
    /** The control record at index, or null without an object or outside its control count. */
    MiniPlugin::Parameter* findControl (int index)
    {
        if (object == nullptr || index < 0)
            return nullptr;

        const auto count = std::min<std::uint32_t> (object->parameters.count, MiniPlugin::MAX_PARAMETERS);
        return (std::uint32_t) index < count ? &object->parameters.items[index] : nullptr;
    }

    template <std::uint32_t Size>
    static juce::String textOf (const MiniPlugin::Text<Size>& text)
    {
        return MiniPluginText::toString (text.string, sizeof (text.string));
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
};

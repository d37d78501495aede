/*
 * Opens a live build's library, binds the Sound exports the worker calls, and reads per-control
 * numbers from the metadata the build was recorded with. bind must succeed before any export is
 * called. The metadata accessors read only the "controls" array and never call into the library.
 */
#include "LiveModule.h"

bool BelmorTarpo::Module::bind (const juce::String& path, std::string& reason)
{
    if (const auto opened = library.open (path.toStdString()); ! opened)
    {
        reason = library.getLastError();
        return false;
    }

    // The status names the build in fault reports, so it is set as soon as the library opens, even
    // if an export then turns out to be missing.
    status.setName (path);
    status.loaded = true;

    namespace Exports = MiniPlugin::Sound::Exports;
    const auto lookup = [this] (const char* name) { return library.getFunction (name); };

    // The first required export that is missing fails the build, in the order a reader of
    // the reason expects: creation, processing, controls.
    bool complete = true;
    // After the first miss, later required exports are not looked up and keep their null default.
    const auto require = [&] (auto& function, const auto& exported) {
        if (complete && (function = exported.find (lookup)) == nullptr)
        {
            complete = false;
            reason = std::string ("the export ") + exported.name + " is missing";
        }
    };
    require (create, Exports::soundCreate);
    require (destroy, Exports::soundDestroy);
    require (process, Exports::soundProcess);
    // Optional exports are always looked up; a null result only means the build lacks them.
    processWithInput = Exports::soundProcessWithInput.find (lookup);
    require (onControl, Exports::soundOnControl);
    require (onPreset, Exports::soundOnPreset);
    require (getNumControls, Exports::soundGetNumControls);
    require (getControlName, Exports::soundGetControlName);
    require (getControlType, Exports::soundGetControlType);
    require (getControlValue, Exports::soundGetControlValue);
    getMetadataVersion = Exports::soundGetControlMetadataVersion.find (lookup);
    getControlKey = Exports::soundGetControlKey.find (lookup);
    getControlScope = Exports::soundGetControlScope.find (lookup);
    getControlScopeStart = Exports::soundGetControlScopeStart.find (lookup);
    getControlScopeSize = Exports::soundGetControlScopeSize.find (lookup);
    isControlInput = Exports::soundIsControlInput.find (lookup);
    getControlCanonicalIndex = Exports::soundGetControlCanonicalIndex.find (lookup);
    return complete;
}

int BelmorTarpo::Module::metadataControlCount() const
{
    // A missing or non-array "controls" property counts as zero controls, so ensureDsp rejects any
    // DSP instance that reports controls.
    const auto* controls = metadata.getProperty ("controls", {}).getArray();
    return controls != nullptr ? controls->size() : 0;
}

float BelmorTarpo::Module::metadataControlNumber (int index, const char* name, float otherwise) const
{
    const auto* controls = metadata.getProperty ("controls", {}).getArray();
    if (controls == nullptr || index < 0 || index >= controls->size())
        return otherwise;
    const auto value = controls->getReference (index).getProperty (name, {});
    // Void means the property is absent; any other value is converted through double, so "min": 2
    // gives 2.0f.
    return value.isVoid() ? otherwise : (float) (double) value;
}

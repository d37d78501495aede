/*
 * Turns the processor into the blob the host stores and back, and answers the document and mode
 * messages that arrive through the same restore call. restore has PluginState::read check the
 * whole blob before anything changes, then dispatches on the root tag.
 */
#include "processor/SavedState.h"

#include "engine/processor/PluginAudioProcessor.h"
#include "engine/processor/PluginState.h"
#include "platform/Log.h"

namespace Engine
{
void SavedState::write (PluginAudioProcessor& processor, juce::MemoryBlock& destination)
{
    juce::XmlElement settings (PluginState::settingsTag);
    settings.setAttribute ("uiWidth", processor.uiWidth);
    settings.setAttribute ("uiHeight", processor.uiHeight);
    settings.setAttribute ("plugin", processor.getPluginName());
    settings.setAttribute ("belmorMode", processor.getMode());

    processor.documentClose.writeTo (settings);

    // attributeNameFor gives an empty name for a reserved or unusable control name; that control
    // is skipped so it cannot overwrite a setting.
    for (int i = 0; i < processor.getNumParameters(); ++i)
        if (const auto attribute = PluginState::attributeNameFor (processor.getParameterName (i));
            attribute.isNotEmpty())
            settings.setAttribute (attribute, processor.getParameter (i));

    juce::AudioProcessor::copyXmlToBinary (settings, destination);
}

void SavedState::restore (PluginAudioProcessor& processor, const void* data, int sizeInBytes)
{
    juce::String problem;
    const auto element = PluginState::read (data, sizeInBytes, problem);

    if (element == nullptr)
    {
        Platform::Log::out (("Ignored a saved state: " + problem + "\n").toStdString());

        // A name that is no bare mini-plugin name is refused where the window shows it.
        if (problem.contains ("mini plugin"))
            if (auto* status = processor.getPluginStatus())
                status->code = statusLoadFailed;
        return;
    }

    // Any other root tag passed read unchecked and is ignored.
    if (element->hasTagName (PluginState::documentTag))
        processor.documentClose.answer (*element, processor.windowFeed.getWindow());
    else if (element->hasTagName (PluginState::modeTag))
        processor.setMode (element->getIntAttribute ("belmorMode", processor.getMode()));
    else if (element->hasTagName (PluginState::settingsTag))
        restoreSettings (processor, *element);
}

void SavedState::restoreSettings (PluginAudioProcessor& processor, const juce::XmlElement& settings)
{
    // A missing attribute keeps the current value; read has already bounded those present.
    processor.setMode (settings.getIntAttribute ("belmorMode", processor.getMode()));
    processor.uiWidth = settings.getIntAttribute ("uiWidth", processor.uiWidth);
    processor.uiHeight = settings.getIntAttribute ("uiHeight", processor.uiHeight);

    processor.restorePlugin (settings.getStringAttribute ("plugin"));

    for (int i = 0; i < processor.getNumParameters(); ++i)
    {
        float value = 0.0f;
        // A missing or non-numeric attribute leaves the control unchanged; readParameter clamps
        // the rest to 0..1.
        if (PluginState::readParameter (settings, PluginState::attributeNameFor (processor.getParameterName (i)),
                                        value))
            processor.setParameter (i, value);
    }
}
} // namespace Engine

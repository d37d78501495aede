/*
 * A one-knob gain effect: the constructor adds a Gain parameter from 0 to 1 (default 0.5) and one
 * preset holding 0.5. process() scales both channels by that value, and onControl() and onPreset()
 * write into the parameter list.
 */
#include "MyEffect.h"

MyEffect::MyEffect()
{
    parameters.add ("Gain", MiniPlugin::Parameter::ROTARY, 0.0f, 1.0f, 0.5f);

    MiniPlugin::Preset preset;
    preset.name = "My Preset";
    preset.values.add (0.5f);
    presets.add (preset);
}

void MyEffect::process (const float** inputs, float** outputs, int sampleCount)
{
    // Read once before the loops, so every sample of both channels in this block gets the same
    // gain.
    const float gain = parameters[0].value;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < sampleCount; ++i)
            outputs[channel][i] = inputs[channel][i] * gain;
}

void MyEffect::onControl (int index, float value)
{
    if (index >= 0 && index < int (parameters.count))
        parameters[size_t (index)].set (value);
}

void MyEffect::onPreset (int preset)
{
    if (preset < 0 || preset >= int (presets.count))
        return;

    const auto& values = presets[size_t (preset)].values;
    // Stops at the shorter of the preset and the parameter list, so a shorter preset leaves the
    // later parameters as they were.
    for (std::uint32_t i = 0; i < values.count && i < parameters.count; ++i)
        parameters[i].set (values[i]);
}

void MyEffect::presetLoaded (int, const char*) {}
void MyEffect::optionChanged (int, int) {}
void MyEffect::buttonPressed (int) {}

EFFECT (MyEffect)

#pragma once

#include <dsp.h>

// An effect written directly against the mini-plugin classes: one gain control.
class MyEffect : public MiniPlugin::Effect
{
public:
    MyEffect();

    void process (const float** inputs, float** outputs, int sampleCount) override;
    void onControl (int index, float value) override;
    void onPreset (int preset) override;

    // Older events that hosts no longer send.
    void presetLoaded (int presetNumber, const char* presetName) override;
    void optionChanged (int optionMenu, int item) override;
    void buttonPressed (int button) override;

    void setSampleRate (float rate) override { stk::Stk::setSampleRate (rate); }
    float getSampleRate() const override { return DSP::getSampleRate(); }
};

#pragma once

#include <dsp.h>

// A synth written directly against the mini-plugin classes: 32 sine voices.
class MySynth : public MiniPlugin::Synth
{
public:
    MySynth();
    ~MySynth() override;

    void process (const float** inputs, float** outputs, int sampleCount) override;
    void onControl (int index, float value) override;

    void setSampleRate (float rate) override { stk::Stk::setSampleRate (rate); }
    float getSampleRate() const override { return DSP::getSampleRate(); }

    static constexpr int noteCount = 32;
};

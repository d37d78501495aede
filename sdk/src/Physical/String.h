#pragma once

#include <dsp.h>

// The plucked string of String.v written directly against the mini-plugin classes: the
// synth holds the controls and 16 notes of class StringNote, each a delay-line string.
class String : public MiniPlugin::Synth
{
public:
    String();
    ~String() override;

    void process (const float** inputs, float** outputs, int sampleCount) override;
    void onControl (int index, float value) override;

    void setSampleRate (float rate) override { stk::Stk::setSampleRate (rate); }
    float getSampleRate() const override { return DSP::getSampleRate(); }

    enum Controls
    {
        decay,
        brightness
    };

    static constexpr int noteCount = 16;
};

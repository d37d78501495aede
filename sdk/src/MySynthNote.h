#pragma once

#include <dsp.h>

// One voice of MySynth: a sine at the note's pitch.
class MySynthNote : public MiniPlugin::Note
{
public:
    explicit MySynthNote (MiniPlugin::Synth* synth);

    void onStartNote (int pitch, float velocity) override;
    bool onStopNote (float velocity) override;
    bool process (float** outputs, int channelCount, int sampleCount) override;

private:
    DSP::Sine sine;
    float gain = 0.0f, level = 0.0f;
};

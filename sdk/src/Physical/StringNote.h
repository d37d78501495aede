#pragma once

#include <dsp.h>

// One plucked string: a burst of noise circulating in a delay line one period long, each
// trip averaged with its neighbour (a gentle low-pass) and scaled so that the note falls
// by 60 dB over the Decay time.
class StringNote : public MiniPlugin::Note
{
public:
    explicit StringNote (MiniPlugin::Synth* synth);

    void onStartNote (int pitch, float velocity) override;
    bool onStopNote (float velocity) override;
    bool process (float** outputs, int channelCount, int sampleCount) override;

private:
    // STK's all-pass interpolating delay, up to 4,096 samples (a period reaching below 12 Hz
    // at 48 kHz). Linear interpolation (DSP::Delay) would dull the loop by an amount that
    // depends on the fraction of the period, and leave the highest notes flat.
    stk::DelayA loop { 0.5, 4096 };
    DSP::Noise noise;
    stk::PoleZero dc; // blocks the constant part of the noise burst, which the loop keeps

    float period = 0.0f, keep = 0.0f, previous = 0.0f, gain = 0.0f;
    float pickCoefficient = 0.0f, picked = 0.0f; // the one-pole low-pass on the pluck
    float level = 0.0f;                          // a peak follower, to tell when the note has died away
    int burst = 0;
};

// The library sides of the whole-sound pairs (SoundPairs.cpp), written as the templates and
// examples write a sound: objects configured in the flow, controls read every sample. The
// pair program builds each into a mini-plugin of its own through its adapter unit
// (PLUGIN_HEADER, PLUGIN_NAME), as a user's build does; sdk_tests plays them through the
// adapter classes.
#pragma once

#include <vemra.h>

// Sounds are written as x + y >> out: the flow reads the sum, as its users mean it.
#pragma GCC diagnostic ignored "-Wparentheses"

namespace WholeSounds
{
using namespace vemra::optimised;
using vemra::signal; // the C library declares a function named signal

constexpr float echoMs = 300.3f, echoFeedback = 0.5f, echoLevel = 0.35f;

/** A feedback echo of 0.3 s whose tap falls between two samples. */
struct Echo : Effect
{
    Delay<> delay;

    Echo()
    {
        controls = { Dial ("Time (ms)", 20, 1000, echoMs), Dial ("Feedback", 0, 0.95f, echoFeedback),
                     Dial ("Level", 0, 1, echoLevel) };
        delay.resize (fs.i);
    }

    void process() override
    {
        const signal echo = delay.tap (controls[0] * fs / 1000);
        in + echo* controls[1] >> delay;
        in + echo* controls[2] >> out;
    }
};

//==============================================================================
constexpr float lowPassHz = 1200, lowPassQ = 2;

/** An RBJ low-pass configured in the flow. */
struct LowPass : Effect
{
    LPF lowPass;

    LowPass() { controls = { Dial ("Cutoff (Hz)", 20, 20000, lowPassHz), Dial ("Q", 0.5f, 10, lowPassQ) }; }

    void process() override { in >> lowPass (controls[0], controls[1]) >> out; }
};

//==============================================================================
constexpr float sawHz = 110, toneHz = 2000;

/** A saw into a one-pole tone control, both configured in the flow. */
struct SawTone : Sound
{
    Generators::Basic::Saw saw;
    OnePole::LPF tone;

    SawTone() { controls = { Dial ("Pitch (Hz)", 20, 2000, sawHz), Dial ("Tone (Hz)", 100, 10000, toneHz) }; }

    void process() override { saw (controls[0]) >> tone (controls[1]) >> out; }
};

//==============================================================================
constexpr float smoothedGain = 0.25f;

/** A stereo gain read through the control's smoothed copy, which rises from 0. */
struct SmoothedGain : Stereo::Effect
{
    SmoothedGain() { controls = { Dial ("Gain", 0, 1, smoothedGain) }; }

    void process() override { in* controls[0].smooth() >> out; }
};
} // namespace WholeSounds

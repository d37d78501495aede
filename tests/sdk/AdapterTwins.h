// Sounds played through the real adapter classes (VSound, VEffect, VSynth and its notes)
// as a host plays them, each with a hand-written twin that computes the same samples with
// plain loops: timed against each other by AdapterBenchmark.cpp, checked for equal outputs
// by AdapterTwinsTests.cpp.
//
// Each player renders one block of blockSize frames per call into two output channels; a
// player's constructor leaves it in the state its timing starts from.
#pragma once

#include "SoundLike.h"

#include <VEffect.h>
#include <VSound.h>
#include <VSynth.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace AdapterTwins
{
using namespace vemra;
using BenchmarkSound::blockSize;

constexpr float gainValue = 0.25f;

/** A host's two input and two output channels of one block; the inputs are noise. */
struct Channels
{
    std::vector<float> inputs[2];
    std::vector<float> outputs[2];

    Channels()
    {
        inputs[0] = BenchmarkSound::noiseBlock();
        inputs[1] = inputs[0];
        for (auto& s : inputs[1])
            s = -0.5f * s;
        for (auto& channel : outputs)
            channel.assign (blockSize, 0.0f);
    }

    const float* in (int channel) const { return inputs[channel].data(); }
    float* out (int channel) { return outputs[channel].data(); }
};

//==============================================================================
/** A mono sound that scales its input by a control. */
struct GainSound : Sound
{
    GainSound() { controls = { Dial ("Gain", 0, 1, gainValue) }; }
    void process() override { in* controls[0] >> out; }
};

/** A stereo effect that scales both channels by a control. */
struct StereoGain : Stereo::Effect
{
    StereoGain() { controls = { Dial ("Gain", 0, 1, gainValue) }; }
    void process() override { in* controls[0] >> out; }
};

/** The adapter object of sound type SOUND, playing blocks as a host does. */
template <class ADAPTER, class SOUND>
struct Adapted : Channels
{
    ADAPTER adapter { adapters::make<SOUND>() };

    Adapted() { adapter.setSampleRate (44100); }

    void play()
    {
        const float* ins[2] = { in (0), in (1) };
        float* outs[2] = { out (0), out (1) };
        adapter.process (ins, outs, blockSize);
    }
};

using SoundGainThroughAdapter = Adapted<VSound, GainSound>;
using EffectGainThroughAdapter = Adapted<VEffect, StereoGain>;

/** The mono gain by hand: the left input scaled, heard in both channels. */
struct SoundGainByHand : Channels
{
    float gain = gainValue;

    void play()
    {
        const float* source = in (0);
        float* left = out (0);
        float* right = out (1);

        for (int i = 0; i < blockSize; ++i)
        {
            left[i] = source[i] * gain;
            right[i] = left[i];
        }
    }
};

/** The stereo gain by hand: each channel scaled. */
struct EffectGainByHand : Channels
{
    float gain = gainValue;

    void play()
    {
        for (int c = 0; c < 2; ++c)
        {
            const float* source = in (c);
            float* destination = out (c);

            for (int i = 0; i < blockSize; ++i)
                destination[i] = source[i] * gain;
        }
    }
};

//==============================================================================
constexpr int voiceCount = 8;
constexpr int firstPitch = 48;
constexpr float voiceVelocity = 0.5f;

/** The pitch of voice v (a spread chord). */
inline int pitchOf (int v) { return firstPitch + 5 * v; }

/** A sine voice under an ADSR. */
struct SineVoice : Note
{
    Generators::Basic::Sine sine;
    ADSR adsr { 0.001f, 0.001f, 0.5f, 0.1f };

    event on (Pitch p, Velocity) override
    {
        sine (p->Frequency, 0);
        adsr.restart();
    }

    void process() override { sine* adsr* velocity >> out; }
};

struct SineSynth : Synth
{
    SineSynth() { notes.add<SineVoice> (voiceCount); }
};

/** Samples played before timing starts: every voice's attack and decay are over. */
constexpr int settling = 4 * blockSize;

/** A host of the synth adapter: it renders every note into a note buffer of its own (the
    adapter's note clears it first) and adds the notes into the outputs. */
struct SynthThroughAdapter : Channels
{
    VSynth adapter { adapters::make<SineSynth>() };
    std::vector<float> noteBuffers[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };

    SynthThroughAdapter()
    {
        adapter.setSampleRate (44100);

        for (int v = 0; v < voiceCount; ++v)
            adapter.notes[v]->onStartNote (pitchOf (v), voiceVelocity);

        for (int b = 0; b < settling / blockSize; ++b)
            play();
    }

    void play()
    {
        for (auto& channel : outputs)
            std::fill (channel.begin(), channel.end(), 0.0f);

        float* noteOutputs[2] = { noteBuffers[0].data(), noteBuffers[1].data() };

        for (int v = 0; v < voiceCount; ++v)
        {
            adapter.notes[v]->process (noteOutputs, 2, blockSize);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    outputs[c][(size_t) i] += noteBuffers[c][(size_t) i];
        }
    }
};

/** The same voices by hand: a phase and a sustain level per voice, added into the outputs. */
struct SynthByHand : Channels
{
    static constexpr float twoPi = 6.28318530717958647692f;

    std::array<float, voiceCount> position {}, increment {};
    float sustain = 0.5f;

    SynthByHand()
    {
        fs = 44100;

        for (int v = 0; v < voiceCount; ++v)
        {
            const double hz = 440.0 * std::exp2 ((pitchOf (v) - 69.0) / 12.0);
            increment[(size_t) v] = static_cast<float> (static_cast<float> (hz) * 2.0 * 3.14159265358979323846
                                                        * fs.inv);

            for (int i = 0; i < settling; ++i)
                advance (position[(size_t) v], increment[(size_t) v]);
        }
    }

    static void advance (float& phase, float step)
    {
        phase += step;
        if (! (phase >= 0 && phase < twoPi))
            phase = std::fmod (phase, twoPi);
    }

    void play()
    {
        float* left = out (0);
        float* right = out (1);
        std::fill (left, left + blockSize, 0.0f);

        for (int v = 0; v < voiceCount; ++v)
        {
            float phase = position[(size_t) v];
            const float step = increment[(size_t) v];

            for (int i = 0; i < blockSize; ++i)
            {
                left[i] += std::sin (phase) * sustain * voiceVelocity;
                advance (phase, step);
            }

            position[(size_t) v] = phase;
        }

        std::copy (left, left + blockSize, right);
    }
};
} // namespace AdapterTwins

// Sounds played through the real adapter classes (VSound, VEffect, VSynth and its notes) as
// a host plays them, against hand-written loops that compute the same samples: the block
// loop an adapter binds to its sound's class, with the adapter's own work around it (the
// inputs copied to the outputs, the controls ledger, the debug session, a mono output
// copied to the right channel; for a synth, each note rendered into a cleared buffer of
// its own, which the host adds into the mix).
#define VEMRA 1 // as the adapter units define it: debug support on

#include "AdaptedSound.h"
#include "ExportedSound.h"
#include "VoiceSounds.h"

#include <VSynth.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace vemra;
using namespace VoiceSounds;
using HandPairs::Adapted;
using HandPairs::blockSize;
using HandPairs::pair;
using HandPairs::Processor;

constexpr float gainValue = 0.25f;

/** A mono sound that scales its input by a control, as sounds are written. */
struct ControlGain : Sound
{
    ControlGain() { controls = { Dial ("Gain", 0, 1, gainValue) }; }
    void process() override { in* controls[0] >> out; }
};

/** The same with the gain in a member. */
struct MemberGain : Sound
{
    float gain = gainValue;
    void process() override { out = in * gain; }
};

/** A stereo effect that scales both channels by a control. */
struct StereoGain : Stereo::Effect
{
    StereoGain() { controls = { Dial ("Gain", 0, 1, gainValue) }; }
    void process() override { in* controls[0] >> out; }
};

/** The mono gain by hand: the left input scaled, heard in both channels. */
struct MonoGainByHand final : Processor
{
    float gain = gainValue;

    void processBlock (const float* __restrict inLeft, const float* __restrict, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            const float y = inLeft[i] * gain;
            outLeft[i] = y;
            outRight[i] = y;
        }
    }
};

/** The stereo gain by hand. */
struct StereoGainByHand final : Processor
{
    float gain = gainValue;

    void processBlock (const float* __restrict inLeft, const float* __restrict inRight, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            outLeft[i] = inLeft[i] * gain;
            outRight[i] = inRight[i] * gain;
        }
    }
};

//==============================================================================
/** The same voice with members of final classes, which the flow calls without a type test. */
struct FinalSine final : Generators::Basic::Sine
{};

struct FinalAdsr final : ADSR
{
    using ADSR::ADSR;
};

struct FinalMembersVoice : Note
{
    FinalSine sine;
    FinalAdsr adsr { 0.001f, 0.001f, 0.5f, 0.1f };

    event on (Pitch p, Velocity) override
    {
        sine (p->Frequency, 0);
        adsr.restart();
    }

    void process() override { sine* adsr* velocity >> out; }
};

/** The same voice written on plain members (the sustain level held), so that its pair
    measures what the adapter and the notes' loop cost around a voice. */
struct PlainSineVoice : Note
{
    float position = 0, increment = 0, level = 0.5f;

    event on (Pitch p, Velocity) override
    {
        const Frequency hz = p->Frequency;
        increment = static_cast<float> (static_cast<double> (hz.value) * 2.0 * 3.14159265358979323846 * fs.inv);
        position = 0;
    }

    void process() override
    {
        out = std::sin (position) * level * velocity.value;
        position += increment;
        if (! (position >= 0 && position < twoPi))
            position = std::fmod (position, twoPi);
    }
};

/** Samples played before the pair starts: every voice's attack and decay are over. */
constexpr int settling = 4 * blockSize;

/** The synth adapter's notes, as a host plays them. */
template <class VOICE>
struct SynthThroughAdapter final : HandPairs::NoteHost
{
    VSynth adapter { adapters::make<VoicesSynth<VOICE>>() };

    SynthThroughAdapter() : NoteHost (voiceCount)
    {
        adapter.setSampleRate (44100);

        for (int v = 0; v < voiceCount; ++v)
            adapter.notes[v]->onStartNote (pitchOf (v), voiceVelocity);

        settle (settling);
    }

    void render (int note, float** outputs, int n) override { adapter.notes[note]->process (outputs, 2, n); }
};

/** The same voices by hand: a phase per voice and the sustain level, added into the left
    channel, which is then copied to the right. */
struct SynthByHand final : Processor
{
    std::array<float, voiceCount> position {}, increment {};
    float sustain = 0.5f;

    SynthByHand()
    {
        fs = 44100;

        for (int v = 0; v < voiceCount; ++v)
        {
            const auto hz = static_cast<float> (440.0 * std::exp2 ((pitchOf (v) - 69.0) / 12.0));
            increment[(size_t) v] = static_cast<float> (static_cast<double> (hz) * 2.0 * 3.14159265358979323846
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

    void processBlock (const float* __restrict, const float* __restrict, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        std::fill (outLeft, outLeft + n, 0.0f);

        for (int v = 0; v < voiceCount; ++v)
        {
            float phase = position[(size_t) v];
            const float step = increment[(size_t) v];

            for (int i = 0; i < n; ++i)
            {
                outLeft[i] += std::sin (phase) * sustain * voiceVelocity;
                advance (phase, step);
            }

            position[(size_t) v] = phase;
        }

        std::copy (outLeft, outLeft + n, outRight);
    }
};

/** The library side of the whole synth: its own module's notes played through their exports
    in the pair program, the adapter class elsewhere, each by the host above. */
HandPairs::Maker sineSynth()
{
#ifdef VEMRA_PAIR_MODULES
    return [] {
        std::vector<std::pair<int, float>> notes;
        for (int v = 0; v < voiceCount; ++v)
            notes.emplace_back (pitchOf (v), voiceVelocity);
        return std::unique_ptr<Processor> (new HandPairs::ExportedSynth ("SineSynth", notes, settling));
    };
#else
    return HandPairs::maker<SynthThroughAdapter<SineVoice>>();
#endif
}

const HandPairs::Registration registrations[] = {
    pair<Adapted<VSound, ControlGain>, MonoGainByHand> ("Sound gain (control), VSound", 0, true),
    pair<Adapted<VSound, MemberGain>, MonoGainByHand> ("Sound gain (member), VSound", 0, true),
    pair<Adapted<VEffect, StereoGain>, StereoGainByHand> ("stereo Effect gain, VEffect", 0, true),
    HandPairs::Pair { "8 sine x ADSR voices, VSynth", sineSynth(), HandPairs::maker<SynthByHand>(), 0, true },
    pair<SynthThroughAdapter<FinalMembersVoice>, SynthByHand> ("8 final sine x ADSR voices, VSynth", 0, true),
    pair<SynthThroughAdapter<PlainSineVoice>, SynthByHand> ("8 plain sine voices, VSynth", 0, true),
};
} // namespace

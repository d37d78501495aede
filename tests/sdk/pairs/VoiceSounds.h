// The voices of the synth pairs (AdapterPairs.cpp) and the synth that plays eight of them.
// The pair program builds SineSynth into a mini-plugin of its own through VSynth.cpp, as a
// user's build does, and plays its notes through their exports.
#pragma once

#include <vemra.h>

namespace VoiceSounds
{
using namespace vemra;

constexpr int voiceCount = 8;
constexpr float voiceVelocity = 0.5f;
constexpr float twoPi = 6.28318530717958647692f;

/** The pitch of voice v: a spread chord. */
inline int pitchOf (int v) { return 48 + 5 * v; }

/** A sine voice under an ADSR, as voices are written. */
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

template <class VOICE>
struct VoicesSynth : Synth
{
    VoicesSynth() { notes.add<VOICE> (voiceCount); }
};

/** Eight sine x ADSR voices, as a synth's author writes them. */
struct SineSynth : VoicesSynth<SineVoice>
{};
} // namespace VoiceSounds

#include <vemra.h>

using namespace vemra::optimised;

// An attack-decay-sustain-release note built from envelope points instead of the ready-made
// ADSR. Three points rise to full level over the attack and fall to the sustain level over
// the decay; a loop on the last point holds it while the key is down, and release() ramps
// from wherever the note is to silence. A square wave through a low-pass makes the shape
// easy to hear. The shortest times (1 ms attack, 10 ms decay and release) keep every edge
// free of clicks.
struct Release : Synth
{
    struct Voice : Note
    {
        Square osc;
        LPF tone;
        Envelope envelope { { 0, 0 }, { 0, 1 }, { 0, 1 } }; // three points, placed by every note

        event on (Pitch pitch, Velocity) override
        {
            const float attack = controls[0], decay = controls[1], sustain = controls[2];
            envelope = { { 0, 0 }, { attack, 1 }, { attack + decay, sustain } };
            envelope.setLoop (2, 2); // a loop of one point: hold the sustain level

            osc (pitch->Frequency, 0);
            tone (std::fmin (pitch->Frequency * 4, 12000.0f));
        }

        event off (Velocity) override { envelope.release (controls[3]); }

        void process() override
        {
            osc >> tone;
            tone * envelope++ * velocity * 0.25f >> out;

            if (envelope.finished())
                stop();
        }
    };

    Release()
    {
        controls = {
            Dial ("Attack (s)", 0.001f, 2, 0.05f),
            Dial ("Decay (s)", 0.01f, 2, 0.3f),
            Dial ("Sustain", 0, 1, 0.6f),
            Dial ("Release (s)", 0.01f, 4, 0.5f),
        };
        notes.add<Voice> (16);
    }
};

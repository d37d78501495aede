#include <vemra.h>

using namespace vemra::optimised;

// Frequency modulation: a modulator sine shifts the phase of the carrier sine. The index is
// the largest phase shift in radians; the larger it is, the more sidebands (at the carrier
// frequency plus and minus whole multiples of the modulator's) and the brighter the tone.
// The modulator runs at a ratio of the note's frequency: whole numbers give harmonic tones
// (1 a buzzy sawtooth-like one, 2 a hollow square-like one), others bells and metal; the
// presets pick one of each.
struct FM : Synth
{
    struct FMNote : Note
    {
        Sine carrier, modulator;
        ADSR adsr;
        float frequency = 0;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            carrier (frequency, 0);
            modulator.reset();
            adsr (0.02f, 0.5f, 0.7f, 0.3f);
        }

        event off (Velocity) override { adsr.release(); }

        void process() override
        {
            // A relative phase is in turns: the index in radians over 2 pi.
            const signal shift = modulator (frequency * controls[0]) * controls[1] / (2 * pi);

            carrier (frequency, +shift) * adsr * controls[2] >> out;

            if (adsr.finished())
                stop();
        }
    };

    FM()
    {
        controls = { Dial ("Ratio", 0.5f, 8, 1), Dial ("Index", 0, 10, 2.5f), Dial ("Level", 0, 1, 0.25f) };
        presets.add ("Buzzy", 1, 2.5f, 0.25f);
        presets.add ("Hollow", 2, 1.5f, 0.25f);
        presets.add ("Metal", 1.41f, 5, 0.2f);

        notes.add<FMNote> (16);
    }
};

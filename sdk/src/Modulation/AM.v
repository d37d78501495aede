#include <vemra.h>

using namespace vemra::optimised;

// Amplitude modulation: a second sine (the modulator) swings the level of the note's sine
// (the carrier) between 1 - depth and 1. The modulation adds two sidebands, at the carrier
// frequency plus and minus the modulator's; the constant part of the gain keeps the carrier
// itself, which ring modulation (in Gain) removes. The modulator runs at a ratio of the
// note's frequency, so whole-number ratios give harmonic, organ-like tones and others
// clangorous ones; ratios below 0.1 slow it down to a tremolo.
struct AM : Synth
{
    struct AMNote : Note
    {
        Sine carrier, modulator;
        ADSR adsr;
        float frequency = 0;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            carrier (frequency, 0);
            modulator.reset();
            adsr (0.01f, 0.3f, 0.8f, 0.4f);
        }

        event off (Velocity) override { adsr.release(); }

        void process() override
        {
            const signal swing = modulator (frequency * controls[0]) * 0.5f + 0.5f; // 0 to 1
            const signal gain = 1 - controls[1] * swing;

            carrier * gain * adsr * controls[2] >> out;

            if (adsr.finished())
                stop();
        }
    };

    AM()
    {
        controls = { Dial ("Ratio", 0.01f, 4, 2), Dial ("Depth", 0, 1, 0.8f), Dial ("Level", 0, 1, 0.3f) };
        notes.add<AMNote> (16);
    }
};

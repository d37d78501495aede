#include <vemra.h>

// The minimal flavour and the one generator used: the optimised flavour would also bring in
// the library's own Saw, whose name this example takes.
using namespace vemra::minimal;
using vemra::Generators::Fast::Sine;

// A sawtooth built from its partials: harmonic k sounds at k times the note's frequency
// with the amplitude 1/k. One partial is a plain sine; each one added makes the tone
// brighter and buzzier, and the sum approaches the sawtooth's shape. (Nyquist shows how to
// keep every partial below half the sample rate.)
struct Saw : Synth
{
    static constexpr int MAXIMUM = 32;

    struct SawNote : Note
    {
        Sine partials[MAXIMUM];
        ADSR adsr;

        event on (Pitch pitch, Velocity) override
        {
            for (int k = 1; k <= MAXIMUM; ++k)
                partials[k - 1] (pitch->Frequency * k, 0);
            adsr (0.01f, 0.3f, 0.7f, 0.3f);
        }

        event off (Velocity) override { adsr.release(); }

        void process() override
        {
            // Every partial runs, so that they keep their phases; those below the dial's
            // value sound in full and the next one fades in with the dial's fraction, so
            // turning it never clicks.
            signal sum = 0;
            for (int k = 1; k <= MAXIMUM; ++k)
                sum += partials[k - 1] * clamp (controls[0] - (k - 1), 0, 1) / k;

            // 2 / pi scales the series so that its peaks reach about full scale.
            sum * (2 / pi) * adsr * controls[1] >> out;

            if (adsr.finished())
                stop();
        }
    };

    Saw()
    {
        controls = { Dial ("Partials", 1, MAXIMUM, 12), Dial ("Level", 0, 1, 0.25f) };
        notes.add<SawNote> (16);
    }
};

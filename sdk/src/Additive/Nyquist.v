#include <vemra.h>

using namespace vemra::optimised;

// Partials kept below the Nyquist frequency (half the sample rate). A digital signal
// cannot hold a frequency above it: a partial that goes beyond folds back down as an
// unrelated, inharmonic tone (aliasing). These notes are sawtooths of up to 200 partials
// (amplitude 1/k) with a vibrato: below Nyquist a middle C keeps 84 of them and the C an
// octave up 42. Switch "Below Nyquist" off and play high notes to hear the folded partials
// swoop against the vibrato.
struct Nyquist : Synth
{
    static constexpr int MAXIMUM = 200;

    struct BrightNote : Note
    {
        Sine partials[MAXIMUM];
        Sine vibrato;
        ADSR adsr;
        float frequency = 0;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            for (auto& partial : partials)
                partial.reset();
            vibrato (5.5f, 0);
            adsr (0.02f, 0.4f, 0.6f, 0.3f);
        }

        event off (Velocity) override { adsr.release(); }

        void process() override
        {
            // Vibrato depth: the dial in semitones.
            const float f = frequency * exp2 (vibrato * controls[1] / 12);

            signal sum = 0;
            for (int k = 1; k <= MAXIMUM; ++k)
            {
                // Below Nyquist, a partial fades out over the last harmonic spacing before
                // it instead of stopping dead, which would click as the vibrato carries it
                // across.
                const float weight = controls[0] ? clamp ((fs.nyquist - f * k) / f, 0, 1) : 1.0f;

                if (weight > 0)
                    sum += partials[k - 1] (f * k) * weight / k;
            }

            sum * (2 / pi) * adsr * controls[2] >> out;

            if (adsr.finished())
                stop();
        }
    };

    Nyquist()
    {
        controls = { Toggle ("Below Nyquist", true), Dial ("Vibrato", 0, 1, 0.3f), Dial ("Level", 0, 1, 0.25f) };
        notes.add<BrightNote> (8);
    }
};

#include <vemra.h>

// The minimal flavour and the two names this sound uses: the optimised flavour would also
// bring in the library's own filter base class, whose name this sound's name would clash with.
using namespace vemra::minimal;
using vemra::Filters::Biquad::LPF;
using vemra::Generators::OSM::Saw;

// A filtered synth: the notes are bright and plain (two sawtooths a few cents apart), and
// the synth's own process() runs their mix through one resonant low-pass, as the filter of
// a classic monophonic-style synth shapes everything that plays. The dials are read through
// their smoothed copies, so turning Cutoff or Resonance while notes sound glides instead of
// stepping.
struct Filter : Synth
{
    struct Voice : Note
    {
        Saw low, high;
        ADSR adsr;

        event on (Pitch pitch, Velocity) override
        {
            low (pitch->Frequency * 0.998f, 0);
            high (pitch->Frequency * 1.002f, 0.5f);
            adsr (0.005f, 0.2f, 0.8f, 0.3f);
        }

        event off (Velocity) override { adsr.release(); }

        void process() override
        {
            (low + high) * adsr * velocity * 0.12f >> out;

            if (adsr.finished())
                stop();
        }
    };

    LPF lowpass;

    Filter()
    {
        controls = { Dial ("Cutoff (Hz)", 100, 8000, 1500), Dial ("Resonance", 0.5f, 12, 3) };
        notes.add<Voice> (16);

        // Start the glides at the initial values, not at 0.
        for (int i = 0; i < 2; ++i)
            controls[i].smoothed = controls[i].value;
    }

    void process() override { in >> lowpass (controls[0].smooth(), controls[1].smooth()) >> out; }
};

#include <vemra.h>

using namespace vemra::optimised;

// A synth of sine notes with a short attack and a quarter-second release.
struct MySynth : Synth
{
    struct MyNote : Note
    {
        Sine sine;
        ADSR adsr;

        event on (Pitch pitch, Velocity) override
        {
            sine (pitch->Frequency, 0);
            adsr (0.001f, 0, 1, 0.25f);
        }

        event off (Velocity) override { adsr.release(); }

        void process() override
        {
            sine * adsr >> out;
            if (adsr.finished())
                stop();
        }
    };

    MySynth() { notes.add<MyNote> (32); }
};

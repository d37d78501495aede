#include <vemra.h>

using namespace vemra::optimised;

// A synth of sine notes shaped by an envelope, with a level dial.
struct MySynth : Synth
{
    struct MyNote : Note
    {
        Sine sine;
        ADSR adsr;

        event on (Pitch pitch, Velocity) override
        {
            sine (pitch->Frequency, 0);
            adsr (1, 1, 0.5f, 1);
        }

        event off (Velocity) override { adsr.release(); }

        void process() override
        {
            sine * adsr * controls[0] >> out;
            if (adsr.finished())
                stop();
        }
    };

    MySynth()
    {
        controls = { Dial ("Level", 0, 1, 1) };
        notes.add<MyNote> (32);
    }
};

#include <vemra.h>

using namespace vemra::optimised;

// A decaying ramp: each note's level falls in a straight line from full to silence over the
// Decay time, whether or not the key is still held, as a struck or plucked tone does. The
// ramp is the envelope's own building block, Envelope::Linear, used on its own: it starts
// at a value and moves towards a target at a rate set from a time. The level is squared,
// which bends the straight fall into the quick-then-lingering curve of a natural decay,
// and the same level opens a low-pass over a sawtooth, so each note starts bright and
// darkens as it dies away.
struct Ramp : Synth
{
    struct Voice : Note
    {
        Saw saw;
        LPF tone;
        Envelope::Linear level;
        float frequency = 0;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            saw (frequency, 0);

            level.setValue (1);
            level.setTime (controls[0]); // covers the distance from 1 to 0 in Decay seconds
            level.setTarget (0);
        }

        // Letting go of the key leaves the note ringing to the end of its ramp.
        event off (Velocity) override {}

        void process() override
        {
            const float l = level++;
            const float bright = l * l * controls[1];

            tone (std::fmin (frequency * (2 + bright), 16000.0f), 1);
            saw >> tone;
            tone * (l * l) * velocity * 0.25f >> out;

            if (! level.active)
                stop();
        }
    };

    Ramp()
    {
        controls = { Dial ("Decay (s)", 0.1f, 5, 1.5f), Dial ("Brightness", 0, 24, 8) };
        notes.add<Voice> (16);
    }
};

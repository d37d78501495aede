#include <vemra.h>

using namespace vemra::optimised;

// A breakpoint-envelope note: two envelopes drawn as lists of (time, level) points shape a
// pair of sawtooths. The level rises, falls back, then swells and settles between 0.5 and
// 0.8 in a loop for as long as the key is held; the cutoff of a low-pass starts high and
// closes over two seconds. Length stretches both envelopes in time (through resize(),
// which keeps their shapes), so the same contours play as a quick pulse or a slow swell.
struct Breakpoint : Synth
{
    struct Voice : Note
    {
        // (seconds, level): points 2 to 4 repeat while the note sustains.
        const Envelope::Points levelShape = Envelope::Points (0, 0) (0.01f, 1) (0.12f, 0.5f) (0.25f, 0.8f) (0.4f, 0.5f);
        // (seconds, multiple of the note's frequency)
        const Envelope::Points cutoffShape = Envelope::Points (0, 12) (0.05f, 8) (0.5f, 3) (2, 2);

        Saw saw, sub;
        LPF tone;
        Envelope level { levelShape }, cutoff { cutoffShape }; // made to size here, not while playing
        float frequency = 0, stretch = 1;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            saw (frequency, 0);
            sub (frequency * 0.5f, 0);

            stretch = controls[0];
            level = levelShape;
            level.resize (level.getLength() * stretch * fs);
            level.setLoop (2, 4);
            cutoff = cutoffShape;
            cutoff.resize (cutoff.getLength() * stretch * fs);
        }

        event off (Velocity) override { level.release (0.2f * stretch); }

        void process() override
        {
            tone (std::fmin (frequency * cutoff++, 16000.0f), 1.5f);
            (saw + sub * 0.5f) >> tone;
            tone * level++ * velocity * 0.15f >> out;

            if (level.finished())
                stop();
        }
    };

    Breakpoint()
    {
        controls = { Dial ("Length", 0.25f, 4, 1) };
        notes.add<Voice> (16);
    }
};

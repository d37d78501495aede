#include <vemra.h>

using namespace vemra::optimised;

// A bowed string as two waveguides, one each side of the bow: the waves running from the
// bow to the nut and back, and from the bow to the bridge and back, are two delay lines
// whose lengths add up to one period of the note. Each end reflects the wave upside down;
// the bridge also loses a little of it, more of the high partials (a one-pole low-pass).
// At the bow, the string's velocity (the sum of the two arriving waves) meets the bow's:
// while they differ little, rosin holds the string to the bow (stick), and when they differ
// more it slips. The friction curve below, (|slip x slope| + 0.75)^-4 capped at 1, is the
// classic smooth stick-slip characteristic; pressing harder lowers the slope, so the bow
// holds the string through larger differences. The bow's speed follows an envelope, so
// notes swell in and die away when the bow lifts.
// - Pressure: how hard the bow presses, from airy (0) to gritty (1).
// - Position: where the bow meets the string, as a share of its length from the bridge;
//   near the bridge (small values) is brighter.
// - Vibrato: the depth of a 5.5 Hz vibrato, in semitones, fading in over half a second.
struct Bowed : Synth
{
    // How much of the slip velocity the string takes up: 1 while stuck, less as it slips.
    static float friction (float slip, float pressure)
    {
        const float slope = 5 - 4 * pressure;
        return std::fmin (std::pow (std::fabs (slip * slope) + 0.75f, -4.0f), 1.0f);
    }

    struct Voice : Note
    {
        Delay<> nut, bridge; // the two sides of the string, bow to end and back
        OnePole::LPF loss;
        DCF dc; // a steady bow pushes a constant part into the loop
        Sine vibrato;
        Envelope vibratoDepth { { 0, 0 }, { 0.5f, 1 } };
        ADSR bow;
        float period = 0;

        // Each side has room for a period of the lowest note (8.2 Hz) bent up by the vibrato,
        // whatever the rate.
        Voice()
        {
            nut.resize (fs.i / 7);
            bridge.resize (fs.i / 7);
        }

        event on (Pitch pitch, Velocity) override
        {
            // The loop is one period long, less the lag of the bridge's low-pass at the note's
            // frequency (its phase() is that lag in seconds, negative).
            const float f = pitch->Frequency;
            loss (std::fmin (f * 12, 12000.0f));
            period = fs / f + loss.phase (f) * fs;
            nut.clear();
            bridge.clear();
            vibrato (5.5f, 0);
            vibratoDepth.restart();
            bow (0.12f, 0.2f, 0.85f, 0.25f);
        }

        event off (Velocity) override { bow.release(); }

        void process() override
        {
            // Vibrato shortens and lengthens the string: 2^(semitones / 12) as a period.
            const float length = period * std::exp2 (-controls[2] * vibratoDepth++ * vibrato / 12);
            const float position = controls[1];

            // The waves arriving back at the bow from each end, reflected upside down; the
            // taps read one sample short, as this sample goes into each line at the end.
            const signal fromNut = -nut.tap ((1 - position) * length - 1);
            const signal fromBridge = -0.995f * bridge.tap (position * length - 1) >> loss;

            const float bowSpeed = 0.2f * bow++ * velocity;
            const float slip = bowSpeed - (fromNut + fromBridge);
            const float push = slip * friction (slip, controls[0]);

            fromBridge + push >> nut;
            fromNut + push >> bridge;

            fromBridge * 0.4f >> dc >> out;

            if (bow.finished())
                stop();
        }
    };

    Bowed()
    {
        controls = {
            Dial ("Pressure", 0, 1, 0.5f),
            Dial ("Position", 0.05f, 0.3f, 0.12f),
            Dial ("Vibrato (semitones)", 0, 0.5f, 0.15f),
        };
        notes.add<Voice> (16);
    }
};

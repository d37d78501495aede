#include <vemra.h>

using namespace vemra::optimised;

// A plucked string, in the delay-line form first described by Karplus and Strong. A burst
// of noise one period long (the pluck) goes into a delay line as long as one period of the
// note; every time the sound comes round the loop, the average of two neighbouring samples
// goes back in, a little quieter. Averaging is a gentle low-pass, so the high partials die
// first and the tone mellows as it rings, as a real string's does.
// - The loop is fs / f samples long, less half a sample for the delay of the averaging;
//   the delay line's Lagrange taps read between samples, so high notes stay in tune.
// - Decay is the time for the tone to fall by 60 dB: each trip round the loop keeps
//   0.001^(1 / (Decay x f)) of the sound.
// - Brightness sets the cutoff of a low-pass on the pluck: a soft finger or a hard pick.
// - Letting go of the key damps the string over about a tenth of a second.
// - The burst of noise has a small constant part (its mean is never exactly 0), which the
//   averaging keeps going round for as long as the loop lasts; a DC blocker at the output
//   keeps it out of the sound.
struct String : Synth
{
    struct Pluck : Note
    {
        Delay<> loop;
        Noise noise;
        OnePole::LPF pick;
        DCF dc;
        Envelope::Follower level { 0.001f, 0.05f };
        float period = 0, keep = 0, previous = 0;
        int burst = 0;

        // Room for one period of the lowest note (8.2 Hz), whatever the rate.
        Pluck() { loop.resize (fs.i / 8); }

        event on (Pitch pitch, Velocity) override
        {
            const float f = pitch->Frequency;
            period = fs / f - 0.5f;
            keep = std::pow (0.001f, 1 / (controls[0] * f));
            burst = static_cast<int> (period);
            pick (400 * std::exp2 (6 * controls[1])); // 400 Hz to 25.6 kHz
            loop.clear();
            previous = 0;
        }

        event off (Velocity) override { keep = std::pow (0.001f, 1 / (0.1f * fs / period)); }

        void process() override
        {
            // The tap before the newest input: one period back once this sample goes in.
            const float delayed = loop.lagrange (period - 1);
            signal excitation = 0;
            if (burst > 0)
            {
                noise * velocity >> pick >> excitation;
                --burst;
            }

            const float sample = excitation + keep * 0.5f * (delayed + previous);
            previous = delayed;
            sample >> loop;
            sample * 0.5f >> dc >> out;

            // A note ends once it has fallen below -80 dB.
            const signal loudness = out >> level;
            if (burst == 0 && loudness < 0.0001f)
                stop();
        }
    };

    String()
    {
        controls = { Dial ("Decay (s)", 0.5f, 10, 4), Dial ("Brightness", 0, 1, 0.6f) };
        notes.add<Pluck> (16);
    }
};

#include <vemra.h>

using namespace vemra::optimised;

// A banjo from a plucked-string model. As in a guitar model, each steel string is a delay
// line one period long fed back through a loss filter, excited by one period of noise combed
// at the pick position; but a banjo is picked close to the bridge, its strings lose less
// treble per round trip (the filter leans towards the newer sample), and they sound through
// a drum head rather than a wooden box. The head is five resonances at the ratios of an
// ideal circular membrane's first modes (zeros of the Bessel functions: 1, 1.59, 2.14,
// 2.30, 2.65), their fundamental set by "Head" as tightening the head would; they are
// broad, so the head colours every note with the bright, quickly fading ring that gives a
// banjo its bark. Odd head modes lean left and even ones right.
struct Banjo : Stereo::Synth
{
    struct String : Mono::Note
    {
        Delay<> line, pick;
        Noise noise;
        OnePole::LPF soften;
        float period = 0, previous = 0, gain = 1, damped = 1;
        int excite = 0, ringing = 0; // samples: of pluck left, of ring left after release

        String()
        {
            line.resize (fs.i / 20 + 4);
            pick.resize (fs.i / 20 + 4);
        }

        event on (Pitch pitch, Velocity v) override
        {
            period = fs / pitch->Frequency;
            gain = std::pow (10.0f, -3 * period / (fs * controls[3]));
            damped = 1;
            excite = static_cast<int> (period);
            previous = 0;
            line.clear();
            pick.clear();
            soften (1500 + 14000 * sqr (controls[1]) * v);
        }

        event off (Velocity) override
        {
            damped = std::pow (10.0f, -3 * period / (fs * 0.2f)) / gain;
            ringing = static_cast<int> (0.5f * fs); // by then it has fallen by 150 dB
        }

        void process() override
        {
            signal pluck = 0;
            if (excite > 0)
            {
                --excite;
                noise * velocity >> soften >> pick;
                pluck = pick.tap (0) - pick.tap (controls[2] * period);
            }

            // Weights 0.7 and 0.3 delay the loop by 0.3 samples, hence the 1.3 below.
            const signal string = line.lagrange (period - 1.3f);
            const signal filtered = (string * 0.7f + previous * 0.3f) * gain * damped;
            previous = string;
            pluck + filtered >> line;

            string >> out;

            if (stage == Release && --ringing < 0)
                stop();
        }
    };

    static constexpr float membrane[5] = { 1, 1.5933f, 2.1355f, 2.2954f, 2.6531f };
    BPF head[5];

    Banjo()
    {
        controls = {
            Dial ("Head (Hz)", 150, 600, 320), // the head's first mode
            Dial ("Brightness", 0, 1, 0.8f),
            Dial ("Pick position", 0.03f, 0.3f, 0.07f), // share of the string from the bridge
            Dial ("Sustain (s)", 0.3f, 6, 2),           // to fall by 60 dB
            Dial ("Level", 0, 1, 0.6f),
        };
        notes.add<String> (32);
    }

    void process() override
    {
        const signal strings = in.mono() * controls[4] * 0.5f;

        Stereo::signal ring;
        for (int k = 0; k < 5; ++k)
            ring[k % 2] += strings >> head[k] (controls[0] * membrane[k], 3) >> signal();

        Stereo::signal (strings * 0.6f) + ring * 0.9f >> out;
    }
};

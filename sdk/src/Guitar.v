#include <vemra.h>

using namespace vemra::optimised;

// An acoustic guitar from a plucked-string model. Each string is a delay line one period
// long, read between samples (Lagrange interpolation keeps the tuning exact) and fed back
// through an averaging filter that loses more treble than bass on each round trip, so the
// tone mellows as it dies away, as a real string's does. The pluck is one period of noise,
// softened by "Brightness" and by the velocity, then combed at the pick position: a string
// plucked at a fraction p of its length from the bridge cannot vibrate in the harmonics
// that have a node there. Letting go of a key damps the string as a lifted finger does.
// All strings drive one body, modelled by three resonances typical of a flat-top guitar:
// the air in the body near 100 Hz, the top plate near 200 Hz, and a higher plate mode near
// 400 Hz (our own values, inside the usual ranges). Two microphones make the stereo image:
// the left one, by the neck, hears more of the string; the right one, by the sound hole,
// more of the body.
struct Guitar : Stereo::Synth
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
            line.resize (fs.i / 20 + 4); // down to 20 Hz
            pick.resize (fs.i / 20 + 4);
        }

        event on (Pitch pitch, Velocity v) override
        {
            period = fs / pitch->Frequency;
            gain = std::pow (10.0f, -3 * period / (fs * controls[2])); // -60 dB after "Sustain"
            damped = 1;
            excite = static_cast<int> (period);
            previous = 0;
            line.clear();
            pick.clear();
            soften (200 + 10000 * sqr (controls[0]) * v);
        }

        // The finger leaves the string: it now falls by 60 dB in about a tenth of a second.
        event off (Velocity) override
        {
            damped = std::pow (10.0f, -3 * period / (fs * 0.12f)) / gain;
            ringing = static_cast<int> (0.3f * fs); // by then it has fallen by 150 dB
        }

        void process() override
        {
            signal pluck = 0;
            if (excite > 0)
            {
                --excite;
                noise * velocity >> soften >> pick;
                pluck = pick.tap (0) - pick.tap (controls[1] * period);
            }

            const signal string = line.lagrange (period - 1.5f);
            const signal averaged = (string + previous) * 0.5f * gain * damped;
            previous = string;
            pluck + averaged >> line;

            string >> out;

            if (stage == Release && --ringing < 0)
                stop();
        }
    };

    BPF air, top, plate;

    Guitar()
    {
        controls = {
            Dial ("Brightness", 0, 1, 0.6f),
            Dial ("Pick position", 0.04f, 0.5f, 0.13f), // share of the string from the bridge
            Dial ("Sustain (s)", 0.5f, 10, 4),          // to fall by 60 dB
            Dial ("Body", 0, 1, 0.5f),
            Dial ("Level", 0, 1, 0.6f),
        };
        notes.add<String> (32);

        air (98, 6);
        top (204, 8);
        plate (390, 5);
    }

    void process() override
    {
        const signal strings = in.mono() * controls[4] * 0.8f;
        const signal body = (strings >> air) * 1.2f + (strings >> top) * 0.9f + (strings >> plate) * 0.6f;
        const float amount = controls[3];

        Stereo::signal (strings * 0.8f + body * amount * 0.5f, strings * 0.5f + body * amount) >> out;
    }
};

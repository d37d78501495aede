#include <vemra.h>

using namespace vemra::optimised;

// A modular patch: each object below stands for one module of a modular synthesiser, and
// process() is the patch, one line per cable. Two oscillators (a sawtooth and a square a
// fifth up) meet in a mixer and go through a resonant low-pass into an amplifier opened by
// an envelope. The voice of the patch is its modulation: a clock LFO drives a
// sample-and-hold of noise, so the cutoff jumps to a new random height on every tick,
// and a lag (a one-pole low-pass at 15 Hz: a time constant of about 10 ms at any rate)
// slews the jumps so they burble rather than click.
// The library has no sample-and-hold module; it is three lines here: hold the noise's value
// whenever the clock's ramp wraps round.
struct Modular : Synth
{
    struct Voice : Note
    {
        // The modules.
        Saw vco1;
        Square vco2;
        Phasor clock;
        Noise noise;
        OnePole::LPF lag;
        LPF vcf;
        ADSR eg;

        float held = 0, lastTick = 1, frequency = 0;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            vco1 (frequency, 0);
            vco2 (frequency * 1.5f, 0);
            clock (controls[0], 0);
            lag (15); // Hz
            eg (0.01f, 0.4f, 0.7f, 0.5f);
        }

        event off (Velocity) override { eg.release(); }

        void process() override
        {
            // Clock -> sample-and-hold <- noise; -> lag.
            const signal tick = clock (controls[0]);
            const signal next = noise;
            if (tick < lastTick)
                held = next;
            lastTick = tick;
            held >> lag;

            // Cutoff = the Cutoff dial, moved up and down by up to Random octaves.
            const float cutoff = controls[1] * std::exp2 (controls[2] * lag);

            // VCO1 + VCO2 -> mixer -> VCF -> VCA <- EG.
            (vco1 + vco2 * 0.6f) >> vcf (std::fmin (cutoff, 16000.0f), controls[3]);
            vcf * eg * velocity * 0.12f >> out;

            if (eg.finished())
                stop();
        }
    };

    Modular()
    {
        controls = {
            Dial ("Clock (Hz)", 1, 16, 6), // ticks per second
            Dial ("Cutoff (Hz)", 100, 4000, 800),
            Dial ("Random (octaves)", 0, 3, 1.5f), // either way
            Dial ("Resonance", 0.7f, 8, 4),
        };
        notes.add<Voice> (16);
    }
};

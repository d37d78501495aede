#include <vemra.h>

using namespace vemra::optimised;

// An expressive three-oscillator note: two sawtooths spread by the Detune dial and a square
// an octave below, mixed into a resonant low-pass. What makes it expressive is what moves:
// - vibrato fades in after the note has started (a delayed vibrato, as a singer or a string
//   player adds it), through a breakpoint envelope that scales a sine LFO;
// - a filter envelope sweeps the cutoff up and back on every note, further for harder
//   notes, so velocity changes the tone as well as the level.
// The vibrato depth is in semitones and the filter amount in multiples of the note's
// frequency, so both sound alike across the keyboard.
struct Expression : Synth
{
    struct Voice : Note
    {
        Saw saw1, saw2;
        Square square;
        Sine lfo;
        LPF filter;
        ADSR amp, sweep;
        Envelope fadeIn { { 0, 0 }, { 0.25f, 0 }, { 1.0f, 1 } }; // nothing for 250 ms, then in over 750 ms
        float frequency = 0;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            saw1 (frequency, 0);
            saw2 (frequency, 0.3f);
            square (frequency * 0.5f, 0);
            lfo (controls[1], 0);
            fadeIn.restart();
            amp (0.01f, 0.3f, 0.8f, 0.4f);
            sweep (0.005f, 0.6f, 0.2f, 0.4f);
        }

        event off (Velocity) override
        {
            amp.release();
            sweep.release();
        }

        void process() override
        {
            lfo (controls[1]);

            // Vibrato and detune as frequency ratios: 2^(semitones / 12), 2^(cents / 1200).
            const float vibrato = std::exp2 (controls[0] * fadeIn++ * lfo / 12);
            const float spread = std::exp2 (controls[2] / 1200);
            saw1 (frequency * vibrato * spread);
            saw2 (frequency * vibrato / spread);
            square (frequency * 0.5f * vibrato);

            const float cutoff = frequency * (1.5f + controls[3] * velocity * sweep++);
            filter (std::fmin (cutoff, 16000.0f), controls[4]);

            (saw1 + saw2 + square * 0.7f) >> filter;
            filter * amp * velocity * 0.09f >> out;

            if (amp.finished())
                stop();
        }
    };

    Expression()
    {
        controls = {
            Dial ("Vibrato (semitones)", 0, 1, 0.3f), // either way
            Dial ("Rate (Hz)", 2, 9, 5.5f),
            Dial ("Detune (cents)", 0, 30, 8), // either way
            Dial ("Filter amount", 0, 24, 10), // multiples of the note's frequency
            Dial ("Resonance", 0.5f, 8, 2),
        };
        notes.add<Voice> (16);
    }
};

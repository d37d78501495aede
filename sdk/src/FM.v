#include <vemra.h>

using namespace vemra::optimised;

// A two-operator FM synth that reads every waveform from lookup tables: one cycle of a sine
// computed once into a table (read between entries with linear interpolation) serves both
// operators, and a second table scales the modulation index across the keyboard, so that
// high notes stay sweet while low ones keep their bite (our own curve: full index up to
// note 48, falling to 40% at note 127). The modulator's own output is fed back into its
// phase for a brighter, saw-like edge, and its index follows an envelope that decays to a
// quarter, which gives the struck attack of electric pianos and bells.
struct FM : Synth
{
    static constexpr int cycle = 4096;

    // One sine cycle plus a guard entry, so that reading between the last two needs no wrap.
    static inline const Table<float, cycle + 1> sine { [] (int x) { return std::sin (2 * pi * x / cycle); } };

    // Modulation index scale for each MIDI note.
    static inline const Table<float, 128> keyScale { [] (int note) {
        return note <= 48 ? 1.0f : 1.0f - 0.6f * (note - 48) / 79.0f;
    } };

    struct Voice : Note
    {
        float carrier = 0, modulator = 0; // phases in turns
        float frequency = 0, previous = 0, scale = 1;
        ADSR amp, index;

        // The table's sine of a phase in turns, wrapped into one turn.
        static float read (float turns) { return sine[(turns - std::floor (turns)) * cycle]; }

        event on (Pitch pitch, Velocity v) override
        {
            frequency = pitch->Frequency;
            scale = keyScale[pitch.value] * (0.5f + v);
            carrier = modulator = previous = 0;

            amp (controls[4], 1.5f, 0.6f, controls[5]);
            index (0.001f, controls[2], 0.25f, controls[5]);
        }

        event off (Velocity) override
        {
            amp.release();
            index.release();
        }

        void process() override
        {
            const float ratio = controls[0], depth = controls[1] * scale * index++;

            previous = read (modulator + controls[3] * previous * 0.25f);
            const float tone = read (carrier + depth * previous / (2 * pi));

            carrier += frequency * fs.inv;
            modulator += frequency * ratio * fs.inv;
            carrier -= std::floor (carrier);
            modulator -= std::floor (modulator);

            tone * amp++ * velocity * controls[6] * 0.25f >> out;

            if (amp.finished())
                stop();
        }
    };

    FM()
    {
        controls = {
            Dial ("Ratio", 0.5f, 8, 1), // modulator frequency / carrier frequency
            Dial ("Index", 0, 12, 4),   // peak modulation, radians
            Dial ("Index decay (s)", 0.05f, 4, 0.6f),
            Dial ("Feedback", 0, 1, 0.3f),
            Dial ("Attack (s)", 0.001f, 2, 0.002f),
            Dial ("Release (s)", 0.01f, 4, 0.8f),
            Dial ("Level", 0, 1, 0.6f),
        };
        presets = {
            { "Electric piano", { 1, 4, 0.6f, 0.3f, 0.002f, 0.8f, 0.6f } },
            { "Bell", { 3.5f, 6, 2.5f, 0, 0.001f, 3, 0.5f } },
            { "Brass", { 1, 5, 0.3f, 0.6f, 0.06f, 0.3f, 0.5f } },
            { "Wood", { 4, 3, 0.08f, 0, 0.001f, 0.2f, 0.7f } },
        };
        notes.add<Voice> (32);
    }
};

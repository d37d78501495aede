#include <vemra.h>

using namespace vemra::optimised;

// Frequency modulation with a moving index: the modulation (and so the brightness) has an
// envelope of its own that dies away faster than the note, the way struck and plucked
// sounds lose their upper partials first. The first load is a bell: the modulator at 3.5
// times the carrier's frequency gives inharmonic partials, bright at the strike, mellowing
// as they ring. A ratio of 1 with a short "Brightness decay" gives an electric piano; the
// two presets hold both.
struct FM2 : Synth
{
    struct BellNote : Note
    {
        Sine carrier, modulator;
        Envelope brightness { { 0, 1 }, { 1, 0.1f } }; // two points, as on() sets: made to size here
        ADSR adsr;
        float frequency = 0;

        event on (Pitch pitch, Velocity velocity) override
        {
            frequency = pitch->Frequency;
            carrier (frequency, 0);
            modulator.reset();

            // The index falls from its full value to a tenth of it over the decay time;
            // harder notes strike brighter.
            brightness = { { 0, velocity }, { controls[2], 0.1f * velocity } };

            // No sustain: the note rings away by itself over about 4 seconds.
            adsr (0.002f, 4, 0, 0.8f);
        }

        event off (Velocity) override { adsr.release(); }

        void process() override
        {
            const signal index = controls[1] * brightness;
            const signal shift = modulator (frequency * controls[0]) * index / (2 * pi);

            // Each note at most half of full scale: ringing bells pile up.
            carrier (frequency, +shift) * adsr * 0.5f * controls[3] >> out;

            if (adsr.finished())
                stop();
        }
    };

    FM2()
    {
        controls = { Dial ("Ratio", 0.5f, 8, 3.5f), Dial ("Index", 0, 10, 4),
                     Dial ("Brightness decay (s)", 0.05f, 3, 0.8f), Dial ("Level", 0, 1, 0.35f) };
        presets.add ("Bell", 3.5f, 4, 0.8f, 0.35f);
        presets.add ("Electric piano", 1, 3, 0.25f, 0.35f);

        notes.add<BellNote> (16);
    }
};

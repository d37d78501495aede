#include <vemra.h>

using namespace vemra::optimised;

// A monophonic bass-line synth with a resonant filter of its own. The filter is a ladder of
// four one-pole low-pass stages with the output fed back, inverted, to the input: the
// feedback makes a peak at the cutoff that sharpens as "Resonance" rises and sings on its
// own near the top of the range. The input passes through tanh first, as the transistors at
// the foot of an analogue ladder saturate, which keeps even full resonance bounded and lets
// "Drive" thicken the tone. It plays one note at a time: the notes share a record kept by
// the synth, so a note that starts hands the line over to itself, the note it replaces
// fades out, and when the key of the replaced note is still held the new one slides from
// its pitch over "Glide". Notes played hard (velocity above 0.7) are accented, with a
// brighter, louder sweep.
struct BassLine : Synth
{
    // The resonant filter: set (cutoff Hz, resonance 0..1).
    struct Ladder : Modifier
    {
        OnePole::LPF stages[4];
        float resonance = 0, last = 0; // last: the fourth stage's output, fed back

        void set (param cutoff, param amount) override
        {
            for (auto& stage : stages)
                stage (cutoff);
            resonance = amount;
        }

        void process() override
        {
            signal x = tanh (in - 4.2f * resonance * last);
            for (auto& stage : stages)
                x = x >> stage >> signal();
            last = x;
            out = x * (1 + resonance); // gives back some of the bass the feedback takes away
        }
    };

    // What the notes share to act as one voice: the newest note's number, its pitch as it
    // glides, and whether its key is held.
    struct Line
    {
        std::uint32_t newest = 0;
        float pitch = 0;
        bool held = false;
    };

    struct Voice : Note
    {
        Line* line = nullptr;
        std::uint32_t number = 0;
        Saw saw;
        Square square;
        Ladder filter;
        ADSR amp, sweep;
        float pitchNow = 0, target = 0, accent = 0;

        event on (Pitch pitch, Velocity v) override
        {
            target = pitch;
            pitchNow = line->held ? line->pitch : target;
            number = ++line->newest;
            line->pitch = pitchNow;
            line->held = true;

            amp (0.002f, 0.3f, 0.85f, 0.04f);
            sweep (0.001f, controls[4], 0, controls[4]);
            accent = v > 0.7f ? controls[5] : 0.0f;
        }

        event off (Velocity) override
        {
            amp.release();
            sweep.release();
        }

        void process() override
        {
            // A glide of three time constants of glide / 3: near enough there after "Glide".
            const float glide = controls[6];
            pitchNow += (target - pitchNow) * (glide > 0 ? 1 - std::exp (-3 / (glide * fs)) : 1);
            const float hz = Pitch (pitchNow)->Frequency;

            const signal wave = controls[0] < 0.5f ? saw (hz) : square (hz) * 0.7f;
            const float octaves = sweep++ * (controls[3] * 5 + accent * 2);
            const float cutoff = min (controls[1] * std::exp2 (octaves), 0.4f * fs);

            wave * (0.5f + 2.5f * controls[7]) >> filter (cutoff, controls[2]);
            filter * amp++ * (1 + accent) * controls[8] * 0.5f >> out;

            if (number == line->newest)
            {
                line->pitch = pitchNow;
                line->held = stage == Sustain;
            }
            else if (stage == Sustain)
            {
                release(); // a newer note has the line
            }

            if (amp.finished())
                stop();
        }
    };

    Line line;

    BassLine()
    {
        controls = {
            Menu ("Waveform", "Saw", "Square"),
            Dial ("Cutoff (Hz)", 40, 4000, 300),
            Dial ("Resonance", 0, 1, 0.7f),
            Dial ("Envelope amount", 0, 1, 0.5f), // up to 5 octaves of sweep
            Dial ("Decay (s)", 0.05f, 2, 0.3f),   // of the filter sweep
            Dial ("Accent", 0, 1, 0.5f),
            Dial ("Glide (s)", 0, 0.5f, 0.06f),
            Dial ("Drive", 0, 1, 0.3f),
            Dial ("Level", 0, 1, 0.7f),
        };
        presets = {
            { "Squelch", { 0, 300, 0.7f, 0.5f, 0.3f, 0.5f, 0.06f, 0.3f, 0.7f } },
            { "Round sub", { 1, 150, 0.2f, 0.15f, 0.5f, 0.2f, 0.03f, 0.1f, 0.8f } },
            { "Screamer", { 0, 500, 0.92f, 0.8f, 0.2f, 1, 0.1f, 0.8f, 0.4f } },
        };
        notes.add<Voice> (32);
        for (std::uint32_t i = 0; i < notes.count; ++i)
            static_cast<Voice*> (notes[i])->line = &line;
    }
};

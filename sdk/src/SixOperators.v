#include <vemra.h>

using namespace vemra::optimised;

// An FM synth of six operators whose sounds are stored patch data: for each patch, an
// algorithm (which operators modulate which, and which are heard), the feedback of
// operator 6 into itself, and per operator a frequency ratio, a fixed detune, a level (an
// output level for a carrier, a peak modulation index in radians for a modulator), an
// envelope and a velocity sensitivity. The patches and algorithms are our own. Modulators
// always sit above the operators they modulate, so each sample is computed from operator 6
// down to operator 1. Carriers are spread across the stereo field by "Width".
struct SixOperators : Stereo::Synth
{
    struct OperatorData
    {
        float ratio, detune, level;            // detune in Hz
        float attack, decay, sustain, release; // s, s, 0..1, s
        float velocity;                        // 0: deaf to velocity, 1: fully sensitive
    };

    struct Algorithm
    {
        int modulators[6]; // bit j set: operator j + 1 modulates this one (0b654321)
        int carriers;      // bit i set: operator i + 1 is heard
    };

    struct Patch
    {
        int algorithm;
        float feedback; // operator 6 into itself, radians of index per unit of its output
        OperatorData ops[6];
    };

    static constexpr Algorithm algorithms[3] = {
        { { 0b000010, 0, 0b001000, 0, 0b100000, 0 }, 0b010101 },       // pairs: 2>1, 4>3, 6>5
        { { 0b000010, 0b000100, 0, 0b010000, 0b100000, 0 }, 0b001001 }, // stacks: 3>2>1, 6>5>4
        { { 0b011010, 0b000100, 0, 0, 0b100000, 0 }, 0b000001 },       // 3>2, 4 and 6>5 all into 1
    };

    static constexpr Patch patches[4] = {
        // Tine piano: three detuned pairs; operator 4's high ratio is the tine's metallic ping.
        { 0, 0.3f, { { 1, 0, 1, 0.001f, 3.0f, 0.25f, 0.5f, 0.3f },
                     { 1, 0, 1.4f, 0.001f, 0.9f, 0.15f, 0.4f, 0.8f },
                     { 1, 0.6f, 0.55f, 0.001f, 2.5f, 0.2f, 0.5f, 0.3f },
                     { 14, 0, 0.8f, 0.001f, 0.12f, 0, 0.1f, 1 },
                     { 1, -0.6f, 0.5f, 0.001f, 2.8f, 0.2f, 0.5f, 0.3f },
                     { 1, 0, 1.0f, 0.001f, 1.2f, 0.1f, 0.4f, 0.7f } } },
        // Glass bell: inharmonic ratios decaying at different speeds.
        { 0, 0, { { 1, 0, 1, 0.001f, 4.0f, 0, 2.0f, 0.4f },
                  { 3.5f, 0, 2.2f, 0.001f, 2.5f, 0, 1.5f, 0.8f },
                  { 2.01f, 0, 0.45f, 0.001f, 3.0f, 0, 1.5f, 0.4f },
                  { 5.19f, 0, 1.6f, 0.001f, 1.4f, 0, 1.0f, 0.8f },
                  { 0.5f, 0.2f, 0.35f, 0.001f, 5.0f, 0, 2.5f, 0.2f },
                  { 1.41f, 0, 0.9f, 0.001f, 2.0f, 0, 1.5f, 0.6f } } },
        // Brass: index swells in with a slow attack, as a player's breath opens the tone.
        { 1, 0.9f, { { 1, 0, 1, 0.04f, 0.3f, 0.85f, 0.2f, 0.3f },
                     { 1, 0, 2.0f, 0.08f, 0.4f, 0.7f, 0.2f, 0.7f },
                     { 1, 0.3f, 1.2f, 0.12f, 0.5f, 0.5f, 0.2f, 0.7f },
                     { 1, -0.8f, 0.7f, 0.05f, 0.3f, 0.8f, 0.2f, 0.3f },
                     { 2, 0, 1.0f, 0.08f, 0.4f, 0.6f, 0.2f, 0.7f },
                     { 1, 0, 0.8f, 0.1f, 0.5f, 0.5f, 0.2f, 0.7f } } },
        // Wood bass: a plucked, woody attack over a round sine body.
        { 2, 0.6f, { { 0.5f, 0, 1, 0.002f, 1.8f, 0.3f, 0.15f, 0.3f },
                     { 1, 0, 1.2f, 0.001f, 0.25f, 0.1f, 0.1f, 0.8f },
                     { 3, 0, 0.6f, 0.001f, 0.08f, 0, 0.05f, 1 },
                     { 0.5f, 0, 0.8f, 0.001f, 0.6f, 0.4f, 0.15f, 0.5f },
                     { 1.5f, 0, 0.7f, 0.001f, 0.3f, 0.1f, 0.1f, 0.8f },
                     { 1, 0, 0.5f, 0.001f, 0.2f, 0, 0.1f, 0.8f } } },
    };

    struct Voice : Note
    {
        Operator<Sine> ops[6];
        ADSR env[6];
        float level[6] {}, gainL[6] {}, gainR[6] {};
        float frequency = 0, fed = 0;
        int patch = 0;

        event on (Pitch pitch, Velocity v) override
        {
            frequency = pitch->Frequency;
            patch = static_cast<int> (controls[0]);
            const Patch& p = patches[patch];
            const Algorithm& a = algorithms[p.algorithm];
            const float brightness = controls[1], stretch = controls[2];

            int carrier = 0, carriers = 0;
            for (int i = 0; i < 6; ++i)
                carriers += (a.carriers >> i) & 1;

            for (int i = 0; i < 6; ++i)
            {
                const OperatorData& d = p.ops[i];
                const bool heard = (a.carriers >> i) & 1;
                const float touch = 1 - d.velocity + d.velocity * v;

                // A modulator's level is an index in radians; the operator takes turns.
                level[i] = heard ? d.level * touch : d.level * touch * brightness / (2 * pi);
                env[i] (d.attack, d.decay, d.sustain, d.release * stretch);
                ops[i].reset();

                const float place = carriers > 1 ? carrier++ / (carriers - 1.0f) - 0.5f : 0.0f;
                const float angle = (1 + place * controls[3]) * pi / 4;
                gainL[i] = heard ? std::cos (angle) : 0.0f;
                gainR[i] = heard ? std::sin (angle) : 0.0f;
            }
            fed = 0;
        }

        event off (Velocity) override
        {
            for (auto& e : env)
                e.release();
        }

        void process() override
        {
            const Patch& p = patches[patch];
            const Algorithm& a = algorithms[p.algorithm];
            float output[6] {};
            Stereo::signal mix;

            for (int i = 5; i >= 0; --i)
            {
                signal modulation = i == 5 ? fed * p.feedback / (2 * pi) : 0.0f;
                for (int j = i + 1; j < 6; ++j)
                    if ((a.modulators[i] >> j) & 1)
                        modulation += output[j];

                ops[i].amp = level[i] * env[i]++;
                ops[i] (frequency * p.ops[i].ratio + p.ops[i].detune);
                output[i] = modulation >> ops[i] >> signal();
                mix += Stereo::signal (output[i] * gainL[i], output[i] * gainR[i]);
            }
            fed = 0.5f * (fed + output[5] / (level[5] + 1e-9f)); // averaged, to keep feedback tame

            mix * velocity * controls[4] * 0.2f >> out;

            bool sounding = false;
            for (int i = 0; i < 6; ++i)
                sounding |= ((a.carriers >> i) & 1) && ! env[i].finished();
            if (! sounding)
                stop();
        }
    };

    SixOperators()
    {
        controls = {
            Menu ("Patch", "Tine piano", "Glass bell", "Brass", "Wood bass"),
            Dial ("Brightness", 0, 2, 1), // scales every modulation index
            Dial ("Release", 0.1f, 4, 1), // scales every release time
            Dial ("Width", 0, 1, 0.7f),
            Dial ("Level", 0, 1, 0.6f),
        };
        notes.add<Voice> (32);
    }
};

#include <vemra.h>

using namespace vemra::optimised;

// Reverb: a room made of delay lines. Four feedback comb filters in parallel stand for the
// many paths sound takes between the walls; their lengths (our choice, 29.6 to 43.8 ms)
// share no common factor, so their echoes do not pile up on the same samples. Two all-pass
// filters in series then smear every echo into many, so the tail sounds smooth instead of
// fluttering. Each comb's feedback is worked out from the decay time, the time the tail
// takes to fall by 60 dB, and a low-pass in each loop makes the highs die first.
struct Reverb : Effect
{
    // A delay fed back into itself through a low-pass: an echo every `seconds`, each one
    // quieter by `feedback`.
    struct Comb : Modifier
    {
        Delay<> line;
        OnePole::LPF damping;
        float seconds, feedback = 0;

        Comb (float ms) : seconds (ms / 1000) { line.resize ((int) (seconds * fs)); }

        void process() override
        {
            out = line.tap (line.max());
            in + (out >> damping) * feedback >> line;
        }
    };

    // An all-pass: every frequency passes at full level, but each echo is spread in time.
    struct AllPass : Modifier
    {
        Delay<> line;
        float gain = 0.6f;

        AllPass (float ms) { line.resize ((int) (ms / 1000 * fs)); }

        void process() override
        {
            const signal delayed = line.tap (line.max());
            const signal fed = in + delayed * gain;
            fed >> line;
            out = delayed - fed * gain;
        }
    };

    Comb combs[4] { 29.6f, 37.1f, 41.1f, 43.8f };
    AllPass diffusers[2] { 5.0f, 1.7f };

    Reverb()
    {
        controls = { Dial ("Decay (s)", 0.2f, 6, 1.8f), Dial ("Tone (Hz)", 1000, 16000, 5000),
                     Dial ("Mix", 0, 1, 0.3f) };
    }

    void prepare() override
    {
        const float decay = controls[0];
        for (auto& comb : combs)
        {
            comb.feedback = pow (0.001f, comb.seconds / decay); // -60 dB after `decay` seconds
            comb.damping (controls[1]);
        }
    }

    void process() override
    {
        signal wet = 0;
        for (auto& comb : combs)
            wet += in >> comb;

        wet * 0.25f >> diffusers[0] >> diffusers[1] >> wet;

        const float mix = controls[2];
        in * (1 - mix) + wet * mix >> out;
    }
};

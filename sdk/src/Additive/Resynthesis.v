#include <vemra.h>

using namespace vemra::optimised;

// An organ resynthesised from measured harmonic amplitudes: each note sums one sine per
// measured partial, at the partial's frequency ratio and amplitude.
//
// Where the numbers come from: a tonewheel-style registration of our own, drawbars 16' at
// 8, 5 1/3' at 4, 8' at 8, 4' at 6, 2' at 4 and 1' at 3 (the others in), each drawbar step
// 3 dB, every wheel tuned in equal temperament and carrying a trace of its 2nd (-36 dB) and
// 3rd (-30 dB) harmonics. Two seconds of the registration at C3 (the 8' stop at 130.81 Hz)
// were rendered and measured with a Hann-windowed Fourier transform; the peaks within 45 dB
// of the strongest are listed below, as a ratio to the 8' pitch and an amplitude relative to
// the strongest. The 5 1/3' fifth measures 1.498, not 1.5: the wheels are tempered. The
// amplitudes are as measured, uncorrected for the window: a peak between two analysis bins
// reads up to 1.4 dB low (the fifth, drawn at -12 dB, reads 0.223 rather than 0.251).
struct Resynthesis : Synth
{
    struct Partial
    {
        float ratio;
        float amplitude;
    };

    static constexpr int COUNT = 10;

    static constexpr Partial organ[COUNT] = {
        { 0.5f, 0.988f },    { 1.0f, 1.0f },      { 1.498f, 0.223f }, { 2.0f, 0.507f },  { 3.0f, 0.028f },
        { 4.0f, 0.254f },    { 4.495f, 0.0074f }, { 6.0f, 0.0149f },  { 8.0f, 0.179f }, { 12.0f, 0.0074f },
    };

    struct OrganNote : Note
    {
        Sine partials[COUNT];
        Sine vibrato;
        ADSR adsr;
        float frequency = 0;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            for (auto& partial : partials)
                partial.reset();
            vibrato (6.8f, 0);
            adsr (0.005f, 0, 1, 0.04f); // an organ speaks at once and holds while the key is down
        }

        event off (Velocity) override { adsr.release(); }

        void process() override
        {
            // The vibrato dial swings the pitch by up to 1% (17 cents) either way.
            const float f = frequency * (1 + 0.01f * vibrato * controls[0]);

            signal sum = 0;
            for (int i = 0; i < COUNT; ++i)
                if (f * organ[i].ratio < fs.nyquist)
                    sum += partials[i] (f * organ[i].ratio) * organ[i].amplitude;

            // The amplitudes add up to 3.2: this keeps one note's peaks below full scale.
            sum * 0.3f * adsr * controls[1] >> out;

            if (adsr.finished())
                stop();
        }
    };

    Resynthesis()
    {
        controls = { Dial ("Vibrato", 0, 1, 0.4f), Dial ("Level", 0, 1, 0.4f) };
        notes.add<OrganNote> (16);
    }
};

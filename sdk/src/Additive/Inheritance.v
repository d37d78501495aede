#include <vemra.h>

using namespace vemra::optimised;

// An oscillator of your own, made by extending the library's Oscillator. The base class
// already keeps the frequency and the phase: osc (hz) sets the phase step, osc (hz, 0) also
// restarts the phase, and `position` advances by `increment` radians each sample. The
// derived class only says what one sample of the cycle is, here a sum of harmonics.
struct Harmonics : Oscillator
{
    static constexpr int COUNT = 16;

    float amplitude[COUNT] {}; // of harmonics 1 to COUNT

    void process() override
    {
        float sum = 0;
        for (int k = 1; k <= audible; ++k)
            sum += amplitude[k - 1] * fast::sin (position * k);

        out = sum;
        position += increment;
    }

protected:
    int audible = COUNT; // harmonics below half the sample rate

    // Extends the base's set: the base computes the phase step, this class then counts the
    // harmonics it can play without aliasing.
    void set (param hz) override
    {
        Oscillator::set (hz);

        audible = 0;
        while (audible < COUNT && (audible + 1) * hz < fs.nyquist)
            ++audible;
    }

    using Oscillator::set;
};

// A second step of inheritance: a Harmonics oscillator with a reed's spectrum, strong odd
// harmonics and weaker even ones, whose balance it exposes.
struct Reed : Harmonics
{
    Reed() { balance (0.3f); }

    void balance (float even)
    {
        for (int k = 1; k <= COUNT; ++k)
            amplitude[k - 1] = (k % 2 == 1 ? 1.0f : even) / k;
    }
};

// A synth whose notes play the Reed oscillator like any library oscillator.
struct Inheritance : Synth
{
    struct ReedNote : Note
    {
        Reed reed;
        ADSR adsr;
        float loudness = 1;

        event on (Pitch pitch, Velocity velocity) override
        {
            reed (pitch->Frequency, 0);
            adsr (0.04f, 0.2f, 0.8f, 0.2f);
            loudness = velocity;
        }

        event off (Velocity) override { adsr.release(); }

        // The balance follows the dial once per block, not every sample.
        void prepare() override { reed.balance (controls[0]); }

        void process() override
        {
            reed * adsr * loudness * controls[1] >> out;

            if (adsr.finished())
                stop();
        }
    };

    Inheritance()
    {
        controls = { Dial ("Even harmonics", 0, 1, 0.3f), Dial ("Level", 0, 1, 0.25f) };
        notes.add<ReedNote> (16);
    }
};

#include <vemra.h>

// The minimal flavour and the one generator used: the optimised flavour would also bring in
// the library's own Square, whose name this example takes.
using namespace vemra::minimal;
using vemra::Generators::Fast::Sine;

// A square wave built from its partials: only the odd harmonics (1, 3, 5...) sound, each
// with the amplitude 1/k. Turn "Partials" up from 1 and the sine fills out into the hollow,
// clarinet-like square; the small overshoot that stays at every edge is the Gibbs effect.
struct Square : Sound
{
    static constexpr int MAXIMUM = 24; // odd partials: up to harmonic 47, below 19 kHz at 400 Hz

    Sine partials[MAXIMUM];

    Square()
    {
        controls = { Dial ("Frequency", 40, 400, 110), Dial ("Partials", 1, MAXIMUM, 8), Dial ("Level", 0, 1, 0.3f) };
    }

    void process() override
    {
        // Partial i is harmonic 2i + 1. Those below the dial's value sound in full and the
        // next one fades in with the dial's fraction, so turning it never clicks.
        signal sum = 0;
        for (int i = 0; i < MAXIMUM; ++i)
        {
            const int k = 2 * i + 1;
            sum += partials[i] (controls[0] * k) * clamp (controls[1] - i, 0, 1) / k;
        }

        // 4 / pi scales the series so that the plateaus sit at 1; 0.8 leaves room for the
        // overshoot.
        sum * (4 / pi) * 0.8f * controls[2] >> out;
    }
};

#include <vemra.h>

// The minimal flavour: the others would bring in the library's IIR filter under the name
// this example takes, so the filter is named with its namespace.
using namespace vemra::minimal;

// A recursive (IIR) filter written directly from its difference equation. IIR<2> computes
//
//     y[n] = x[n] - a1 y[n-1] - a2 y[n-2]
//
// and this example works out a1 and a2 itself: poles at radius r and angle theta give
// a1 = -2 r cos(theta) and a2 = r^2, a resonance at theta = 2 pi f / fs whose bandwidth is
// about -ln(r) fs / pi Hz. The input is scaled so that the peak of the resonance has unity
// gain: its gain there is 1 / ((1 - r) sqrt(1 - 2 r cos(2 theta) + r^2)).
struct IIR : Effect
{
    Filters::IIR<2> resonator;
    float scale = 1;

    IIR()
    {
        controls = { Dial ("Frequency (Hz)", 100, 4000, 700), Dial ("Bandwidth (Hz)", 5, 500, 60),
                     Dial ("Mix", 0, 1, 0.75f) };
    }

    // The coefficients follow the dials once per block.
    void prepare() override
    {
        const float theta = 2 * pi * controls[0] / fs;
        const float r = exp (-pi * controls[1] / fs);

        resonator (-2 * r * cos (theta), r * r);
        scale = (1 - r) * sqrt (1 - 2 * r * cos (2 * theta) + r * r);
    }

    void process() override
    {
        const signal wet = in * scale >> resonator;
        wet * controls[2] + in * (1 - controls[2]) >> out;
    }
};

#include <vemra.h>

using namespace vemra::optimised;

// Shaping: soft clipping by a curve that bends smoothly towards full scale instead of
// cutting the wave off, so quiet sounds pass nearly clean and loud ones saturate gently.
// Three classic curves, each scaled so that an input at full scale comes out at full
// scale: the hyperbolic tangent; the arctangent, whose bend is longer and gentler; and the
// cubic 1.5 (x - x^3 / 3), which meets full scale at its knee and stays flat beyond. The
// graph plots all three for the current drive; the menu picks the one you hear. The curves
// differ in loudness for quiet input, where each is a straight line: at drive 4 its slope is
// 4.0 for the tanh, 3.0 for the arctangent and 6.0 for the cubic.
struct Shaping : Effect
{
    static float hyperbolic (float x, float drive) { return tanh (x * drive) / tanh (drive); }

    static float arctangent (float x, float drive) { return atan (x * drive) / atan (drive); }

    static float cubic (float x, float drive)
    {
        const float y = clamp (x * drive, -1, 1);
        return 1.5f * (y - y * y * y / 3);
    }

    Shaping()
    {
        controls = { Dial ("Drive", 1, 12, 4), Menu ("Curve", "Tanh", "Arctangent", "Cubic"),
                     Dial ("Level", 0, 1, 0.6f) };
    }

    void prepare() override
    {
        const float drive = controls[0];
        graph (-1, 1, -1, 1);
        graph.plot (hyperbolic, drive);
        graph.plot (arctangent, drive);
        graph.plot (cubic, drive);
    }

    void process() override
    {
        const float drive = controls[0];
        float shaped;
        if (controls[1] == 0)
            shaped = hyperbolic (in, drive);
        else if (controls[1] == 1)
            shaped = arctangent (in, drive);
        else
            shaped = cubic (in, drive);

        shaped * controls[2] >> out;
    }
};

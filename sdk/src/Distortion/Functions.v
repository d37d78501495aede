#include <vemra.h>

using namespace vemra::optimised;

// Functions: a hard clipper written as a function object, a plain function of the input
// sample and its further arguments. Overdrive multiplies the input before the clip at full
// scale, so more of the wave is squared off. The same function object is plotted: the
// graph shows the transfer curve (output against input) for the current overdrive, and
// is drawn again only when the dial moves.
struct Functions : Effect
{
    Function<float, float> clipper = [] (float x, float drive) { return clamp (x * drive, -1, 1); };

    Functions() { controls = { Dial ("Overdrive", 1, 20, 4), Dial ("Level", 0, 1, 0.5f) }; }

    void prepare() override
    {
        clipper.with (controls[0]);
        graph (-1, 1, -1, 1);
        graph = clipper;
    }

    void process() override
    {
        in >> clipper;
        clipper * controls[1] >> out;
    }
};

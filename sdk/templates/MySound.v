#include <vemra.h>

using namespace vemra::optimised;

// A continuous tone: a sine at the frequency dial, scaled by the level dial.
struct MySound : Sound
{
    Sine sine;

    MySound() { controls = { Dial ("Frequency", 40, 2000, 220), Dial ("Level", 0, 1, 0.1f) }; }

    void process() override { sine (controls[0]) * controls[1] >> out; }
};

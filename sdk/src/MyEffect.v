#include <vemra.h>

using namespace vemra::optimised;

// An effect with one dial: the output is the input scaled by the gain.
struct MyEffect : Effect
{
    MyEffect() { controls = { Dial ("Gain", 0, 1, 0.5f) }; }

    // Runs once per block, before its first sample.
    void prepare() override {}

    void process() override { in * controls[0] >> out; }
};

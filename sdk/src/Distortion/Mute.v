#include <vemra.h>

using namespace vemra::optimised;

// Mute: a toggle that silences the input. Switching the gain straight from 1 to 0 would
// cut the wave mid-swing and click; the control's smoothed value glides there in a few
// tens of milliseconds instead.
struct Mute : Effect
{
    Mute() { controls = { Toggle ("Mute") }; }

    void process() override { in * (1 - controls[0].smooth()) >> out; }
};

// Each oscillator family against its hand-written twin (OscillatorTwins.h).
#include "../OscillatorTwins.h"
#include "HandPairs.h"

namespace
{
using namespace Twins;
using HandPairs::pair;

// Each entry sets a library oscillator, wrapped in Playing, beside its hand-written twin under the
// name that the benchmark's --filter searches and its table prints; none passes a tolerance.
const HandPairs::Registration registrations[] = {
    pair<Playing<Basic::Sine>, BasicSineByHand> ("Basic sine"),
    pair<Playing<Basic::Saw>, BasicSawByHand> ("Basic saw"),
    pair<Playing<Fast::Sine>, FastSineByHand> ("Fast sine"),
    pair<Playing<OSM::Saw>, OsmSawByHand> ("OSM saw"),
    pair<Playing<PolyBLEP::Saw>, PolyBlepSawByHand> ("PolyBLEP saw"),
    pair<Playing<Wavetables::Sine>, WavetableByHand> ("wavetable sine"),
};
} // namespace

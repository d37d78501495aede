// The delay line and the envelope against their hand-written twins (TimeBlocksTwins.h).
#include "../TimeBlocksTwins.h"
#include "HandPairs.h"

namespace
{
using namespace Twins;
using HandPairs::pair;

const HandPairs::Registration registrations[] = {
    pair<FractionalDelay, FractionalDelayByHand> ("delay, fractional time"),
    pair<WholeTap, WholeTapByHand> ("delay, whole tap"),
    // The twin rounds the same double ramp in another order.
    pair<EnvelopeSegment, EnvelopeSegmentByHand> ("envelope segment", 1e-8f),
    pair<Sustaining, SustainingByHand> ("ADSR sustaining"),
};
} // namespace

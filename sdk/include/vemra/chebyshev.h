// Chebyshev filters of type 1 (ripple in the pass band, default 1 dB) and type 2 (ripple in
// the stop band, default 40 dB attenuation), all of prototype order 2, from the prototype
// engine. Type 2 edges are stop-band edges.
#pragma once

#include "prototype.h"

namespace vemra
{
namespace Filters
{
template <int TYPE>
struct Chebyshev
{
    static_assert (TYPE == 1 || TYPE == 2, "Chebyshev filters are of type 1 or 2");

    using LPF = PrototypeFilter<TYPE, 2, Response::LowPass>;
    using HPF = PrototypeFilter<TYPE, 2, Response::HighPass>;
    using BPF = PrototypeFilter<TYPE, 2, Response::BandPass>;
    using BRF = PrototypeFilter<TYPE, 2, Response::BandReject>;
};
} // namespace Filters
} // namespace vemra

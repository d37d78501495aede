// The names a sound's source sees. A sound begins with one flavour namespace, which decides
// the generator families behind the plain names (Sine, Saw, Noise...):
//
//   using namespace vemra::optimised;   the fast and anti-aliased families, biquad filters
//   using namespace vemra::basic;       the direct formulas, biquad filters
//   using namespace vemra::minimal;     the library alone
//
// The mono classes are also reachable as Mono:: and mono::, the stereo ones as stereo::.
#pragma once

#include "biquad.h"
#include "modal.h"
#include "stereo.h"

namespace vemra
{
namespace Mono = ::vemra;
namespace mono = ::vemra;
namespace stereo = Stereo;

namespace optimised
{
using namespace ::vemra;
using namespace ::vemra::Modifiers;
using namespace ::vemra::Filters;
using namespace ::vemra::Filters::Biquad;
} // namespace optimised

namespace basic
{
using namespace ::vemra;
using namespace ::vemra::Modifiers;
using namespace ::vemra::Filters;
using namespace ::vemra::Filters::Biquad;
} // namespace basic

namespace minimal
{
using namespace ::vemra;
} // namespace minimal
} // namespace vemra

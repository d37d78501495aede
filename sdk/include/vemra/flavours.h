// The names a sound's source sees. A sound begins with one flavour namespace, which decides
// the generator families behind the plain names (Sine, Saw, Noise...):
//
//   using namespace vemra::optimised;   Sine, Phasor and Noise of the Fast family, Saw,
//                                       Triangle, Square and Pulse of the OSM family,
//                                       biquad filters
//   using namespace vemra::basic;       the Basic family (direct formulas), biquad filters
//   using namespace vemra::minimal;     the library alone
//
// The optimised flavour names the Fast generators one by one: the Fast family's own phase
// types (Fast::Phase, Fast::Increment) would otherwise make every plain Phase of a sound
// ambiguous with the library's.
//
// The mono classes are also reachable as Mono:: and mono::, the stereo ones as stereo::.
#pragma once

#include "basic.h"
#include "biquad.h"
#include "fastoscillators.h"
#include "modal.h"
#include "osm.h"
#include "stereo.h"

namespace vemra
{
namespace Mono = ::vemra;
namespace mono = ::vemra;
namespace stereo = Stereo;

namespace optimised
{
using namespace ::vemra;
using ::vemra::Generators::Fast::Noise;
using ::vemra::Generators::Fast::Phasor;
using ::vemra::Generators::Fast::Sine;
using namespace ::vemra::Generators::OSM;
using namespace ::vemra::Modifiers;
using namespace ::vemra::Filters;
using namespace ::vemra::Filters::Biquad;
} // namespace optimised

namespace basic
{
using namespace ::vemra;
using namespace ::vemra::Generators::Basic;
using namespace ::vemra::Modifiers;
using namespace ::vemra::Filters;
using namespace ::vemra::Filters::Biquad;
} // namespace basic

namespace minimal
{
using namespace ::vemra;
} // namespace minimal
} // namespace vemra

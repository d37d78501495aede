// Denormal flushing for the processing threads. Denormal floats (as a decaying filter state
// produces) make x86 arithmetic many times slower, so buffers switch the calling thread's
// SSE unit to flush-to-zero (FTZ) and denormals-are-zero (DAZ) whenever they rewind.
#pragma once

#include "config.h"

#if VEMRA_HAS_DENORMAL_SWITCH
 #include <xmmintrin.h>
#endif

namespace vemra
{
namespace internal
{
constexpr unsigned int flushToZero = 0x8000;      // MXCSR bit 15
constexpr unsigned int denormalsAreZero = 0x0040; // MXCSR bit 6

/** Sets FTZ and DAZ in the calling thread's MXCSR; the other bits are kept. A target
    without the switch has nothing to set. */
inline void flushDenormals() noexcept
{
#if VEMRA_HAS_DENORMAL_SWITCH
    const unsigned int state = _mm_getcsr();
    if ((state & (flushToZero | denormalsAreZero)) != (flushToZero | denormalsAreZero))
        _mm_setcsr (state | flushToZero | denormalsAreZero);
#endif
}
} // namespace internal
} // namespace vemra

// Integer to float conversion for the per-sample paths of the generators.
//
// The SSE conversion cvtsi2ss writes only the low lane of its register and keeps the rest,
// so it waits for whatever wrote that register last. Inside a sample function that
// is called once per sample, clang does not see that writer (it sits in the previous call)
// and leaves the wait in place: the conversion of one sample then waits for the arithmetic of
// the one before, and consecutive samples no longer overlap. toFloat converts into a
// register that has just been zeroed, which ends that chain; the values are those of
// static_cast.
#pragma once

#include <cstdint>

namespace vemra
{
namespace internal
{
/** static_cast<float> (v), converting into a freshly zeroed register. */
inline float toFloat (std::int64_t v)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    float f = 0;
 #if defined(__AVX__)
    asm("vcvtsi2ss{q %1, %0, %0| %0, %0, %1}" : "+x"(f) : "r"(v));
 #else
    asm("cvtsi2ss{q %1, %0| %0, %1}" : "+x"(f) : "r"(v));
 #endif
    return f;
#else
    return static_cast<float> (v);
#endif
}

/** static_cast<float> of a 32-bit unsigned value. */
inline float toFloat (std::uint32_t v) { return toFloat (static_cast<std::int64_t> (v)); }
} // namespace internal
} // namespace vemra

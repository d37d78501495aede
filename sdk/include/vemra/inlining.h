// Inlining hints for the per-sample paths of the library's building blocks. Their sample
// functions are small but also reached from rare paths (or through the virtual table), which
// makes compilers keep them out of line; the sample path wants them inline, the rare paths
// (recomputing coefficients, wide steps, exact integrals) out of it.
#pragma once

//
// VEMRA_LIKELY marks the branch a sample path lays out straight, when two paths are reached
// at run time but one is the usual case.
#if defined(__GNUC__)
 #define VEMRA_SAMPLE_PATH __attribute__ ((always_inline)) inline
 #define VEMRA_RARE_PATH __attribute__ ((noinline))
 #define VEMRA_LIKELY(condition) __builtin_expect (static_cast<bool> (condition), 1)
#else
 #define VEMRA_SAMPLE_PATH inline
 #define VEMRA_RARE_PATH
 #define VEMRA_LIKELY(condition) static_cast<bool> (condition)
#endif

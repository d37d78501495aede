// Inlining hints for the per-sample paths of the library's building blocks. Their sample
// functions are small but also reached from rare paths (or through the virtual table), which
// makes compilers keep them out of line; the sample path wants them inline, the rare paths
// (recomputing coefficients, wide steps, exact integrals) out of it.
#pragma once

//
// VEMRA_LIKELY marks the branch a sample path lays out straight, when two paths are reached
// at run time but one is the usual case.
//
// VEMRA_RARE_READING_PATH marks a rare path that reads memory but writes none: with such a
// call left in a loop, the compiler can still keep in registers what the loop itself changes.
//
// VEMRA_RARE_VALUE_PATH marks a rare path whose result depends only on its arguments' values
// and which touches no memory (not even errno): a call to it left in a loop lets the
// compiler keep everything the loop changes in registers.
//
// VEMRA_INLINE_CALLS marks a function (itself always inlined) whose direct calls clang inlines
// into it whatever their size. Clang decides the callees' own calls as usual, so a rare path
// a callee keeps out of line stays out of line. GCC's form of it inlines the whole call tree,
// so there (the project's own builds; sounds are built by clang) it is a plain inline
// function. Only where the build optimises: an unoptimised build (the step debugger's) keeps
// every call a call. A sound's process() or input hook compiled for other processor features
// (__attribute__ ((target ("avx2")))) must also be declared noinline: clang 14 inlines a
// forced call without checking that caller and callee were compiled for the same features,
// and its back end then stops on instructions the loop's target lacks.
//
// VEMRA_SAMPLE_STEP marks a block loop's per-sample step (a lambda, which cannot be declared
// inline): it goes into the loop whatever its size, as a sample path does; with process()
// inlined into it, it would otherwise be a call per sample.
//
// VEMRA_BLOCK_STEP marks a step an adapter takes once per block around the sample loop (the
// controls ledger, the debug session): a few loads and stores each, whose call would cost
// about as much as the step, so it goes into the adapter's process call where the build
// optimises.
#if defined(__GNUC__)
 #define VEMRA_SAMPLE_PATH __attribute__ ((always_inline)) inline
 #define VEMRA_SAMPLE_STEP __attribute__ ((always_inline))
 #define VEMRA_RARE_PATH __attribute__ ((noinline))
 #define VEMRA_RARE_READING_PATH __attribute__ ((noinline, pure))
 #define VEMRA_RARE_VALUE_PATH __attribute__ ((noinline, const))
 #define VEMRA_LIKELY(condition) __builtin_expect (static_cast<bool> (condition), 1)
 #if defined(__clang__) && defined(__OPTIMIZE__)
  #define VEMRA_INLINE_CALLS __attribute__ ((always_inline, flatten)) inline
 #else
  #define VEMRA_INLINE_CALLS inline
 #endif
 #if defined(__OPTIMIZE__)
  #define VEMRA_BLOCK_STEP __attribute__ ((always_inline)) inline
 #else
  #define VEMRA_BLOCK_STEP inline
 #endif
#else
 #define VEMRA_SAMPLE_PATH inline
 #define VEMRA_SAMPLE_STEP
 #define VEMRA_RARE_PATH
 #define VEMRA_RARE_READING_PATH
 #define VEMRA_RARE_VALUE_PATH
 #define VEMRA_LIKELY(condition) static_cast<bool> (condition)
 #define VEMRA_INLINE_CALLS inline
 #define VEMRA_BLOCK_STEP inline
#endif

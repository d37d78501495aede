// Configuration macros of the DSP library: what the adapters and the build tell the header,
// and the switches the header derives from them. Included first by vemra.h.
#pragma once

#define HAS_VEMRA 1

// Strict mode keeps the warnings that the library switches off for MSVC-compatible
// compilers; GCC and Clang get no switches either way.
#ifndef VEMRA_STRICT
 #define VEMRA_STRICT 0
#endif

// The adapters define VEMRA before anything else; that turns the debug features on.
#ifndef HAS_VEMRA_DEBUG
 #if defined(VEMRA) && VEMRA
  #define HAS_VEMRA_DEBUG 1
 #else
  #define HAS_VEMRA_DEBUG 0
 #endif
#endif

#if defined(DEBUG) || defined(_DEBUG)
 #define VEMRA_DEBUG 1
#else
 #define VEMRA_DEBUG 0
#endif

#ifndef GRAPH_SIZE
 #define GRAPH_SIZE 44100
#endif

#define GRAPH_SERIES 4

// Per-thread state of the library must stay trivially destructible: a thread_local object
// with a destructor registers an exit handler that keeps a mini-plugin from unloading.
#ifndef THREAD_LOCAL
 #define THREAD_LOCAL thread_local
#endif

#ifndef _CRT_SECURE_NO_WARNINGS
 #define _CRT_SECURE_NO_WARNINGS
#endif

// Function-like macros of these names would break the library's maths overloads.
#undef abs
#undef sqrt
#undef min
#undef max
#undef clamp

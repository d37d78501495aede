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
// A WebAssembly module runs on one thread: per-thread state is plain static state there,
// and the library's locks guard nothing (the WASI libc has no threads to lock against).
#if defined(__wasm__)
 #define VEMRA_SINGLE_THREADED 1
#else
 #define VEMRA_SINGLE_THREADED 0
#endif

// The records a plug-in reads from a module it loads have the 64-bit layout.
#if defined(__wasm__)
 #define VEMRA_PLUGIN_LAYOUT 0
#else
 #define VEMRA_PLUGIN_LAYOUT 1
#endif

#ifndef THREAD_LOCAL
 #if VEMRA_SINGLE_THREADED
  #define THREAD_LOCAL
 #else
  #define THREAD_LOCAL thread_local
 #endif
#endif

// Denormal flushing is an x86 control-register switch; other targets keep IEEE denormals
// (WebAssembly defines none to flush), so the library's own guards against them stay.
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
 #define VEMRA_HAS_DENORMAL_SWITCH 1
#else
 #define VEMRA_HAS_DENORMAL_SWITCH 0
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

// For a test program that runs libclang under AddressSanitizer: include in exactly one of its
// source files.
//
// LLVM, the first time it registers its own signal handlers (when libclang writes a
// precompiled preamble), gives the calling thread, one of libclang's parsing threads, an
// alternate signal stack of its own from malloc when the thread's is smaller than it wants.
// AddressSanitizer gives every thread a small mapped one and unmaps whatever is in place when
// the thread ends, which fails on LLVM's and stops the program. Without the sanitizer's
// stacks LLVM keeps its own and nothing is unmapped. The environment's ASAN_OPTIONS still
// come after these.
//
// libclang also loses the copy of the unsaved file it made when a parse is refused (two
// compiler jobs from one command line); what the system's LLVM leaks is not ours to find.
#pragma once

#include "support/Sanitizers.h"

#if VEMRA_TEST_ADDRESS_SANITIZER
extern "C" const char* __asan_default_options() { return "use_sigaltstack=0"; }

extern "C" const char* __lsan_default_suppressions() { return "leak:libLLVM-14.so\n"; }
#endif

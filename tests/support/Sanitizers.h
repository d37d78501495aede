#pragma once

// Which sanitizer this program was built with: GCC says so with a macro, clang 14 only
// through __has_feature.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VEMRA_TEST_ADDRESS_SANITIZER 1
 #endif
 #if __has_feature(thread_sanitizer)
  #define VEMRA_TEST_THREAD_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) && ! defined(VEMRA_TEST_ADDRESS_SANITIZER)
 #define VEMRA_TEST_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__) && ! defined(VEMRA_TEST_THREAD_SANITIZER)
 #define VEMRA_TEST_THREAD_SANITIZER 1
#endif
#ifndef VEMRA_TEST_ADDRESS_SANITIZER
 #define VEMRA_TEST_ADDRESS_SANITIZER 0
#endif
#ifndef VEMRA_TEST_THREAD_SANITIZER
 #define VEMRA_TEST_THREAD_SANITIZER 0
#endif

namespace TestSupport
{
inline constexpr bool builtWithAddressSanitizer = VEMRA_TEST_ADDRESS_SANITIZER != 0;
inline constexpr bool builtWithThreadSanitizer = VEMRA_TEST_THREAD_SANITIZER != 0;
} // namespace TestSupport

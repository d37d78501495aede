// Memory left unfreed on purpose (the state of a sound whose call faulted, which nothing may
// touch again, not even its own destroy): under AddressSanitizer the leak check is told so,
// and what that memory points to counts as reachable too. Elsewhere it does nothing.
#pragma once

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #include <sanitizer/lsan_interface.h>
  #define VEMRA_LEAK_CHECK 1
 #endif
#endif

namespace Platform
{
inline void leaveUnfreed ([[maybe_unused]] const void* memory) noexcept
{
#ifdef VEMRA_LEAK_CHECK
    if (memory != nullptr)
        __lsan_ignore_object (memory);
#endif
}
} // namespace Platform

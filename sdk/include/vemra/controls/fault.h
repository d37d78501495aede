// How a control collection reports a fault in a schema: a sound declares its controls while it
// is constructed, never on the audio thread, so a fault throws (or aborts where a build has no
// exceptions).
#pragma once

#include <cstdlib>
#include <stdexcept>

namespace vemra
{
namespace internal
{
[[noreturn]] inline void controlsFault (const char* message)
{
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
    throw std::logic_error (message);
#else
    (void) message;
    std::abort();
#endif
}
} // namespace internal
} // namespace vemra

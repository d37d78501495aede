/*
 * Holds the process-wide plug-in identity, which starts at 0.
 */
#include "engine/identity/IdentityCache.h"

namespace Engine
{
std::atomic<std::uint32_t> identityCache { 0 };
} // namespace Engine

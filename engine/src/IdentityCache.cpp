/*
 * Defines one global atomic 32-bit value, shared across threads, that starts at zero.
 */
#include "engine/IdentityCache.h"

std::atomic<std::uint32_t> identityCache { 0 };

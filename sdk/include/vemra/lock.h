// The library's locks. A single-threaded target (a WebAssembly module) has no threads to
// lock against and its C++ library has no mutex, so there the lock and its holds do nothing;
// elsewhere they are the standard mutex and holds, unchanged.
#pragma once

#include "config.h"

#if ! VEMRA_SINGLE_THREADED
 #include <mutex>
#endif

namespace vemra
{
namespace internal
{
#if VEMRA_SINGLE_THREADED
class Lock
{
public:
    constexpr Lock() = default;
    Lock (const Lock&) = delete;
    Lock& operator= (const Lock&) = delete;

    void lock() noexcept {}
    void unlock() noexcept {}
    bool try_lock() noexcept { return true; }
};

/** Holds a lock for its scope. */
class ScopedLock
{
public:
    explicit ScopedLock (Lock&) noexcept {}
};

/** Holds a lock for its scope when it was free at once. */
class ScopedTryLock
{
public:
    explicit ScopedTryLock (Lock&) noexcept {}
    bool owns_lock() const noexcept { return true; }
};
#else
using Lock = std::mutex;
using ScopedLock = std::lock_guard<std::mutex>;

/** Holds a lock for its scope when it was free at once. */
class ScopedTryLock : public std::unique_lock<std::mutex>
{
public:
    explicit ScopedTryLock (Lock& lock) : std::unique_lock<std::mutex> (lock, std::try_to_lock) {}
};
#endif
} // namespace internal
} // namespace vemra

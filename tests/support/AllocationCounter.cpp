/*
 * Replaces the C allocation functions and the global new and delete with wrappers that call
 * glibc's __libc_ entry points and add one to a shared atomic count only while the calling
 * thread's flag is set by a CountedAllocations scope. The throwing new forms raise bad_alloc on
 * failure; the nothrow and C forms return null. Frees and deletes are passed on and never counted.
 * A test resets the count, opens a scope, runs the code under test and reads countedAllocations.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// Calling these names rather than malloc and the others keeps each wrapper from calling back into
// itself.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void* __libc_valloc (size_t);
extern "C" void* __libc_pvalloc (size_t);

namespace
{
// Per thread, so allocations on threads outside a scope go uncounted.
thread_local bool counting = false; // trivially destructible: safe inside malloc
// Atomic because several counting threads may allocate at once while another reads the total.
std::atomic<int> allocations { 0 };

void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

void* allocate (std::size_t size)
{
    noteAllocation();
    // A zero-byte request asks for one byte, so new never returns null for size 0 and only fails
    // by throwing.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace TestSupport
{
int countedAllocations() noexcept { return allocations.load(); }
void resetAllocationCount() noexcept { allocations = 0; }
// Scopes do not nest: an inner scope's destructor clears the flag and the outer scope stops
// counting too.
CountedAllocations::CountedAllocations() noexcept { counting = true; }
CountedAllocations::~CountedAllocations() { counting = false; }
} // namespace TestSupport

// Every call counts, including a realloc that shrinks a block or one whose size is zero.
extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}
extern "C" void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}
// Not counted: the count is of allocations, not of the heap's balance.
extern "C" void free (void* p) { __libc_free (p); }

// The aligned forms: a realtime path that allocates a SIMD buffer goes through these.
extern "C" void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}
extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}
extern "C" int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    // The call is counted before the check, so a rejected alignment still adds one; the alignment
    // must be a power of two of at least a pointer's size, and on failure *result is left as it
    // was.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}
extern "C" void* valloc (size_t size)
{
    noteAllocation();
    return __libc_valloc (size);
}
extern "C" void* pvalloc (size_t size)
{
    noteAllocation();
    return __libc_pvalloc (size);
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms give null instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
// Every delete form passes to __libc_free, matching the __libc allocations above; the sized and
// aligned forms ignore their extra argument.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }

void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign ((size_t) alignment, size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign ((size_t) alignment, size == 0 ? 1 : size);
}
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

// Block loops that read a host's input channels and write its output channels directly. An
// effect processes its block in place, so an adapter would first copy the host's input into
// the output, and copy a mono object's output into the right channel after: two copies that
// cost as much as a light sound's own loop. Where the loop that runs is the library's own
// (the object is bound to the loops of its class, and that class does not override the block
// process) and the buffers are distinct, reading each sample from the input and writing it
// to the output(s) gives the same samples: the in-place loop reads every sample before it
// writes it and never reads it again, and no sound class can see the block it is given.
//
// The steps of each sample, the debug track and the split on borrowed controls are the
// bound loops' (known.h), so the debug audio lands on the same samples.
#pragma once

#include "debugtrack.h"
#include "known.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vemra
{
namespace internal
{
/** True when none of the bytes bytesA at a is one of the bytesB at b. The addresses are
    compared as integers: the two may lie in different allocations, which the pointers'
    own ordering does not cover. */
inline bool apart (const void* a, std::size_t bytesA, const void* b, std::size_t bytesB)
{
    const auto first = reinterpret_cast<std::uintptr_t> (a);
    const auto second = reinterpret_cast<std::uintptr_t> (b);
    return first + bytesA <= second || second + bytesB <= first;
}

/** True when a stereo block's two channels, from their cursors to their ends, are apart.
    The bound stereo loops take the channels as restrict-qualified pointers; a caller may
    hand one buffer (or two that overlap) as both, and then only the loop that steps frame
    by frame, writing left before right, gives the samples it always gave. */
template <class STEREO_BUFFER>
bool channelsApart (const STEREO_BUFFER& block)
{
    const auto bytes = [] (const auto& channel) {
        return channel.end > channel.ptr ? sizeof (*channel.ptr) * static_cast<std::size_t> (channel.end - channel.ptr)
                                         : std::size_t { 0 };
    };
    return apart (block.left.ptr, bytes (block.left), block.right.ptr, bytes (block.right));
}

/** The host's channels for one block: a mono object reads input[0] and writes each output
    sample to both outputs; a stereo one reads and writes each side. The loops take them as
    restrict-qualified pointers: the caller has checked that no two overlap. The caller's
    debug session has looked the thread's debug buffer up already: the loop takes it from
    here rather than looking it up again (a call in a module). */
struct Through
{
    const float* input[2];
    float* output[2];
    int frames;
    DebugTrack::Buffer* debug; // the thread's debug buffer, as trackedBuffer() gives it
};

/** The function a virtual call of member reaches on object, read from the object's virtual
    table, or null where that table's layout is not known (then no through loop is bound).
    The layout is the x86-64 C++ ABI's: a pointer to a virtual member holds one plus the byte
    offset of its slot, and a polymorphic object starts with its table's address. */
template <class BASE, class FUNCTION>
const void* reachedBy (const BASE& object, FUNCTION BASE::*member)
{
    static_assert (std::is_polymorphic_v<BASE>, "only a polymorphic class has a virtual table");

#if defined(__x86_64__) && defined(__GXX_ABI_VERSION)
    struct Representation
    {
        std::ptrdiff_t pointer, adjustment;
    };

    static_assert (sizeof (member) == sizeof (Representation), "a member function pointer is two words");
    Representation representation;
    std::memcpy (&representation, &member, sizeof (representation));

    if ((representation.pointer & 1) == 0 || representation.adjustment != 0)
        return nullptr;

    const char* table = nullptr;
    std::memcpy (&table, static_cast<const void*> (&object), sizeof (table));

    const void* function = nullptr;
    std::memcpy (&function, table + (representation.pointer - 1), sizeof (function));
    return function;
#else
    (void) object;
    (void) member;
    return nullptr;
#endif
}

/** The through loop bound to an object of the sound class OBJECT, or none. It notes, while
    OBJECT's own constructor runs (its virtual table is then OBJECT's), the block process that
    OBJECT itself declares; a loop is bound only to an object whose class reaches that same
    function, that is, one that does not override it anywhere between OBJECT and itself. */
template <class OBJECT>
class ThroughLoop
{
public:
    using Run = void (*) (OBJECT&, const Through&);

    explicit ThroughLoop (const void* ownBlockProcess) : own (ownBlockProcess) {}

    // A copy belongs to another object, whose class the loop was not made for.
    ThroughLoop (const ThroughLoop& other) noexcept : own (other.own) {}
    ThroughLoop& operator= (const ThroughLoop&) noexcept { return *this; }

    /** Binds loop when a virtual call of blockProcess on object reaches OBJECT's own. */
    template <class FUNCTION>
    void bindWhereOwn (const OBJECT& object, FUNCTION OBJECT::*blockProcess, Run loop)
    {
        const void* reached = reachedBy (object, blockProcess);
        run = reached != nullptr && reached == own ? loop : nullptr;
    }

    explicit operator bool() const { return run != nullptr; }
    void operator() (OBJECT& object, const Through& block) const { run (object, block); }

private:
    const void* own = nullptr;
    Run run = nullptr;
};

/** The bound loops' effect loops (known.h), reading the input from one buffer and writing
    the output to others. */
struct KnownThrough
{
    /** A mono effect's loop: each input sample in, its output to both channels. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void modifyMono (T& object, const float* __restrict source, float* __restrict left,
                                              float* __restrict right, int n, DebugTrack& track)
    {
        const auto step = [] (T& o, int i, const float* __restrict s, float* __restrict l, float* __restrict r)
                              VEMRA_SAMPLE_STEP { Known::put<false> (Known::modifyOne<BASE> (o, s[i]), l, r, i); };
        Known::eachSample<true> (object, n, track, step, source, left, right);
    }

    /** A stereo effect's loop. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void modifyStereo (T& object, const float* __restrict sourceLeft,
                                                const float* __restrict sourceRight, float* __restrict left,
                                                float* __restrict right, int n, DebugTrack& track)
    {
        const auto step = [] (T& o, int i, const float* __restrict sl, const float* __restrict sr, float* __restrict l,
                              float* __restrict r) VEMRA_SAMPLE_STEP {
            Known::put<false> (Known::modifyOne<BASE> (o, sl[i], sr[i]), l, r, i);
        };
        Known::eachSample<true> (object, n, track, step, sourceLeft, sourceRight, left, right);
    }
};
} // namespace internal
} // namespace vemra

// Block loops for objects whose dynamic type is known. The sound classes' block loops call
// process() and the input hook once per sample through the virtual table, which keeps the
// compiler from inlining them or vectorising across samples. Where the creator of an object
// knows its exact class (the adapters' PLUGIN_NAME, Notes::add<N>), it binds the object to
// a loop instantiated for that class: the same steps, but process() and the input hook are
// called by their qualified names (the final overriders of that class, so the same functions
// the virtual calls reach) and the samples are reached through restrict-qualified pointers.
//
// The loops are only bound to objects created as exactly T: a bound loop is never copied
// with its object, so a copy (maybe of another class) runs the virtual loop.
#pragma once

#include "debugtrack.h"
#include "generic.h"
#include "inlining.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace vemra
{
namespace internal
{
/** The loop bound to an object of the sound class OBJECT for blocks of type BLOCK, or none. */
template <class OBJECT, class BLOCK, class RESULT = void>
class BlockLoop
{
public:
    using Run = RESULT (*) (OBJECT&, BLOCK);

    BlockLoop() = default;

    // A copy belongs to another object, whose class the loop was not made for.
    BlockLoop (const BlockLoop&) noexcept {}
    BlockLoop& operator= (const BlockLoop&) noexcept { return *this; }

    void bind (Run loop) { run = loop; }
    explicit operator bool() const { return run != nullptr; }
    RESULT operator() (OBJECT& object, BLOCK block) const { return run (object, std::forward<BLOCK> (block)); }

private:
    Run run = nullptr;
};

/** Calls to the final overriders of a known class, and the loops built on them. */
struct Known
{
    template <class T, class = void>
    struct QualifiedProcess : std::false_type
    {};

    template <class T>
    struct QualifiedProcess<T, std::void_t<decltype (std::declval<T&>().T::process())>> : std::true_type
    {};

    template <class T, class = void>
    struct QualifiedInput : std::false_type
    {};

    template <class T>
    struct QualifiedInput<T, std::void_t<decltype (std::declval<T&>().T::input())>> : std::true_type
    {};

    /** T's own process(), inlined into the loop that calls this whatever its size (where the
        build optimises). A sound's process() heavier than the compiler's inlining threshold
        (an oscillator with a band-limiting correction, an envelope) would otherwise be a call
        per sample, with the sound's state stored and reloaded around every call. */
    template <class T>
    VEMRA_INLINE_CALLS static void processInline (T& object)
    {
        object.T::process();
    }

    /** T's own input hook, as processInline(). */
    template <class T>
    VEMRA_INLINE_CALLS static void inputInline (T& object)
    {
        object.T::input();
    }

    /** T's process(); through BASE's virtual table (as BASE's own loop calls it) when T made
        it inaccessible or ambiguous by name. */
    template <class BASE, class T>
    static void process (T& object)
    {
        if constexpr (QualifiedProcess<T>::value)
            processInline (object);
        else
            static_cast<BASE&> (object).process();
    }

    /** T's input hook, as process(). */
    template <class BASE, class T>
    static void input (T& object)
    {
        if constexpr (QualifiedInput<T>::value)
            inputInline (object);
        else
            static_cast<Generic::Input<typename BASE::InputSignal>&> (static_cast<BASE&> (object)).input();
    }

    /** The samples of a block that the debug track can still follow one by one: while it
        has room for them, the loops step it without a check, so that the cursor can live
        in a register and the samples be vectorised; the rest run without moving it (it
        stops at its end anyway). */
    static int followed (int n, const DebugTrack& track) { return track.room() < n ? track.room() : n; }

    // The steps of one sample, mono and stereo, of an effect (in place) and of a note (added).

    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void modifyOne (T& object, float* __restrict samples, int i)
    {
        // in and out are BASE's, as in BASE's own loop, even where T names a member so.
        BASE& base = object;
        base.in = samples[i];
        input<BASE> (object);
        process<BASE> (object);
        samples[i] = base.out.value;
    }

    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void modifyOne (T& object, float* __restrict left, float* __restrict right, int i)
    {
        // The frame goes in with one store: written channel by channel and then read whole
        // by the sound, it would stall the store forwarding of every sample.
        using Frame = typename BASE::InputSignal;
        static_assert (sizeof (Frame) == 2 * sizeof (float) && std::is_trivially_copyable_v<Frame>,
                       "a stereo frame is two floats");
        BASE& base = object;
        typedef float Pair __attribute__ ((vector_size (8)));
        const Pair frame = { left[i], right[i] };
        std::memcpy (static_cast<void*> (&base.in), &frame, sizeof (frame));
        input<BASE> (object);
        process<BASE> (object);
        const auto result = base.out;
        left[i] = result.l.value;
        right[i] = result.r.value;
    }

    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void addOne (T& object, float* __restrict samples, int i)
    {
        process<BASE> (object);
        samples[i] += static_cast<BASE&> (object).out.value;
    }

    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void addOne (T& object, float* __restrict left, float* __restrict right, int i)
    {
        process<BASE> (object);
        const BASE& base = object;

        if constexpr (std::is_same_v<typename BASE::OutputSignal, vemra::signal>)
        {
            left[i] += base.out.value;
            right[i] += base.out.value;
        }
        else
        {
            const auto frame = base.out;
            left[i] += frame.l.value;
            right[i] += frame.r.value;
        }
    }

    template <class T, class = void>
    struct OwnControls : std::false_type
    {};

    template <class T>
    struct OwnControls<T, std::void_t<decltype (std::declval<const T&>().controls.hasReferences())>> : std::true_type
    {};

    /** True while the object's own controls borrow nothing, so that reading one is a plain
        load of the object (always false for an object without controls of its own). The
        effect loops run their samples in a first loop as long as this holds, checked before
        each sample: the compiler sees that the check and the control reads load the same
        flag, drops the borrowed path (a call) from that loop and can then hoist the check
        and vectorise. Every loop runs the same steps, so which one runs changes nothing. */
    template <class T>
    VEMRA_SAMPLE_PATH static bool borrowsNothing (const T& object)
    {
        if constexpr (OwnControls<T>::value)
            return ! object.controls.hasReferences();
        else
            return false;
    }

    /** The effect loop over one channel, in place: each sample in, input hook, process, out. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void modify (T& object, float* __restrict samples, int n, DebugTrack& track)
    {
        const int tracked = followed (n, track);
        int i = 0;

        for (; i < tracked && borrowsNothing (object); ++i)
        {
            modifyOne<BASE> (object, samples, i);
            track.step();
        }

        for (; i < tracked; ++i)
        {
            modifyOne<BASE> (object, samples, i);
            track.step();
        }

        for (; i < n; ++i)
            modifyOne<BASE> (object, samples, i);
    }

    /** The stereo effect loop over two channels, in place. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void modify (T& object, float* __restrict left, float* __restrict right, int n,
                                          DebugTrack& track)
    {
        const int tracked = followed (n, track);
        int i = 0;

        for (; i < tracked && borrowsNothing (object); ++i)
        {
            modifyOne<BASE> (object, left, right, i);
            track.step();
        }

        for (; i < tracked; ++i)
        {
            modifyOne<BASE> (object, left, right, i);
            track.step();
        }

        for (; i < n; ++i)
            modifyOne<BASE> (object, left, right, i);
    }

    /** The note loop over one channel: each sample's output added in. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void add (T& object, float* __restrict samples, int n, DebugTrack& track)
    {
        const int tracked = followed (n, track);

        for (int i = 0; i < tracked; ++i)
        {
            addOne<BASE> (object, samples, i);
            track.step();
        }

        for (int i = tracked; i < n; ++i)
            addOne<BASE> (object, samples, i);
    }

    /** The note loop over two channels: a stereo output's channels, or a mono one in both. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void add (T& object, float* __restrict left, float* __restrict right, int n,
                                       DebugTrack& track)
    {
        const int tracked = followed (n, track);

        for (int i = 0; i < tracked; ++i)
        {
            addOne<BASE> (object, left, right, i);
            track.step();
        }

        for (int i = tracked; i < n; ++i)
            addOne<BASE> (object, left, right, i);
    }
};

/** Binds every block loop of the sound classes that object (created as exactly T) has to
    the loops for T. Defined in bind.h, after the sound classes. */
template <class T>
void bindBlockLoops (T& object);
} // namespace internal
} // namespace vemra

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
    // The class declaring the process() or input hook that T's name reaches from here, or
    // void when none can be called by that name (private, protected in T, ambiguous).
    template <class T>
    static auto processDeclarer (int) -> decltype (std::declval<T&>().T::process(), classOfNullary (&T::process));
    template <class T>
    static void processDeclarer (...);
    template <class T>
    static auto inputDeclarer (int) -> decltype (std::declval<T&>().T::input(), classOfNullary (&T::input));
    template <class T>
    static void inputDeclarer (...);

    /** A member declared in C can be the one a virtual call through BASE reaches only when C
        is BASE, one of its bases or a class derived from it: a using-declaration can bring
        an unrelated class's function of the same name into scope, which the name then calls
        but no virtual call does. */
    template <class BASE, class DECLARER>
    static constexpr bool inLineOf()
    {
        using C = std::remove_pointer_t<DECLARER>;
        return std::is_class_v<C> && (std::is_base_of_v<BASE, C> || std::is_base_of_v<C, BASE>);
    }

    template <class BASE, class T>
    using QualifiedProcess = std::bool_constant<inLineOf<BASE, decltype (processDeclarer<T> (0))>()>;

    template <class BASE, class T>
    using QualifiedInput = std::bool_constant<inLineOf<BASE, decltype (inputDeclarer<T> (0))>()>;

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

    /** True when T's prepare(), named so, is an override of BASE's: declared with BASE's
        signature in BASE or a class derived from it, and reachable by that name from T. A
        name that is private, protected, ambiguous, const-qualified, a data member or brought
        in from an unrelated class by a using-declaration is not what a virtual call reaches. */
    template <class BASE, class MEMBER>
    struct OverrideOf : std::false_type
    {};

    template <class BASE, class C>
    struct OverrideOf<BASE, void (C::*)()> : std::is_base_of<BASE, C>
    {};

    template <class BASE, class C>
    struct OverrideOf<BASE, void (C::*)() noexcept> : std::is_base_of<BASE, C>
    {};

    // Detected through overload resolution rather than a partial specialisation: clang 14
    // lets a protected name through the latter and then rejects the use.
    template <class T>
    static auto preparedByName (int) -> decltype (std::declval<T&>().T::prepare(), &T::prepare);

    template <class T>
    static void preparedByName (...);

    template <class BASE, class T>
    using QualifiedPrepare = OverrideOf<BASE, decltype (preparedByName<T> (0))>;

    /** T's prepare(), called once per block: by its qualified name where that is the
        function a virtual call reaches (it can then be inlined or skipped when empty),
        otherwise through BASE's virtual table. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void prepare (T& object)
    {
        if constexpr (QualifiedPrepare<BASE, T>::value)
            object.T::prepare();
        else
            static_cast<BASE&> (object).prepare();
    }

    /** T's process(); through BASE's virtual table (as BASE's own loop calls it) when T made
        it inaccessible or ambiguous by name, or its name reaches an unrelated class's. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void process (T& object)
    {
        if constexpr (QualifiedProcess<BASE, T>::value)
            processInline (object);
        else
            static_cast<BASE&> (object).process();
    }

    /** The input hook of an object of the sound class BASE, through BASE's virtual table.
        The hook is protected and this class its one friend: the loops that do not know the
        object's class (virtualloops.h) reach it here too. */
    template <class BASE>
    VEMRA_SAMPLE_PATH static void inputOf (BASE& object)
    {
        static_cast<Generic::Input<typename BASE::InputSignal>&> (object).input();
    }

    /** T's input hook, as process(). */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void input (T& object)
    {
        if constexpr (QualifiedInput<BASE, T>::value)
            inputInline (object);
        else
            inputOf<BASE> (object);
    }

    /** The samples of a block that the debug track can still follow one by one: while it
        has room for them, the loops step it without a check, so that the cursor can live
        in a register and the samples be vectorised; the rest run without moving it (it
        stops at its end anyway). */
    static int followed (int n, const DebugTrack& track) { return track.room() < n ? track.room() : n; }

    // The steps of one sample. An effect's: its frame in, the input hook, process(), its
    // frame out; a note's: process(), its frame out. The loops below (and the through loops,
    // through.h) differ only in where the frame comes from and where it goes.

    /** Puts one input sample into a mono sound class's in. */
    template <class BASE>
    VEMRA_SAMPLE_PATH static void putIn (BASE& base, float sample)
    {
        base.in = sample;
    }

    /** Puts one input frame into a stereo sound class's in, with one store: written channel
        by channel and then read whole by the sound, it would stall the store forwarding of
        every sample. */
    template <class BASE>
    VEMRA_SAMPLE_PATH static void putIn (BASE& base, float left, float right)
    {
        using Frame = typename BASE::InputSignal;
        static_assert (sizeof (Frame) == 2 * sizeof (float) && std::is_trivially_copyable_v<Frame>,
                       "a stereo frame is two floats");
        typedef float Pair __attribute__ ((vector_size (8)));
        const Pair frame = { left, right };
        std::memcpy (static_cast<void*> (&base.in), &frame, sizeof (frame));
    }

    /** One effect sample: its input frame (a sample a channel) in, the input hook,
        process(); returns a copy of the output frame. */
    template <class BASE, class T, class... SAMPLE>
    VEMRA_SAMPLE_PATH static auto modifyOne (T& object, SAMPLE... frame)
    {
        // in and out are BASE's, as in BASE's own loop, even where T names a member so.
        BASE& base = object;
        putIn (base, frame...);
        input<BASE> (object);
        process<BASE> (object);
        return base.out;
    }

    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static auto addOne (T& object)
    {
        process<BASE> (object);
        return static_cast<const BASE&> (object).out;
    }

    /** Writes (or, where ADD, adds) one output frame at i of two channels: a mono frame to
        both, a stereo one side by side. The frame is a copy, so no store can change it. */
    template <bool ADD, class FRAME>
    VEMRA_SAMPLE_PATH static void put (const FRAME frame, float* __restrict left, float* __restrict right, int i)
    {
        float l, r;

        if constexpr (std::is_same_v<FRAME, vemra::signal>)
        {
            l = frame.value;
            r = frame.value;
        }
        else
        {
            l = frame.l.value;
            r = frame.r.value;
        }

        if constexpr (ADD)
        {
            left[i] += l;
            right[i] += r;
        }
        else
        {
            left[i] = l;
            right[i] = r;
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

    /** Runs step (object, i, channels...) for each sample i of a block of n, stepping the
        debug track along the samples it can follow. Where SPLIT, the samples first run in a
        loop of their own as long as the object borrows nothing (see borrowsNothing()). The
        step is given the object and the channels rather than holding them, so that the loop
        reaches them only through its own (restrict-qualified) parameters: held in a lambda's
        captures, they made clang peel the first sample off the vector loop of a mono gain,
        which cost that loop a third of its speed. */
    template <bool SPLIT, class T, class STEP, class... CHANNEL>
    VEMRA_SAMPLE_PATH static void eachSample (T& object, int n, DebugTrack& track, STEP step,
                                              CHANNEL* __restrict... channels)
    {
        const int tracked = followed (n, track);
        int i = 0;

        if constexpr (SPLIT)
        {
            for (; i < tracked && borrowsNothing (object); ++i)
            {
                step (object, i, channels...);
                track.step();
            }
        }

        for (; i < tracked; ++i)
        {
            step (object, i, channels...);
            track.step();
        }

        for (; i < n; ++i)
            step (object, i, channels...);
    }

    /** The effect loop over one channel, in place: each sample in, input hook, process, out. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void modify (T& object, float* __restrict samples, int n, DebugTrack& track)
    {
        const auto step = [] (T& o, int i, float* __restrict s)
                              VEMRA_SAMPLE_STEP { s[i] = modifyOne<BASE> (o, s[i]).value; };
        eachSample<true> (object, n, track, step, samples);
    }

    /** The stereo effect loop over two channels, in place. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void modify (T& object, float* __restrict left, float* __restrict right, int n,
                                          DebugTrack& track)
    {
        const auto step = [] (T& o, int i, float* __restrict l, float* __restrict r) VEMRA_SAMPLE_STEP {
            // Stored here rather than by put(): through it, clang checks the two channels for
            // overlap at run time before the vector loop, although both are restrict-qualified.
            const auto out = modifyOne<BASE> (o, l[i], r[i]);
            l[i] = out.l.value;
            r[i] = out.r.value;
        };
        eachSample<true> (object, n, track, step, left, right);
    }

    /** The note loop over one channel: each sample's output added in. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void add (T& object, float* __restrict samples, int n, DebugTrack& track)
    {
        const auto step = [] (T& o, int i, float* __restrict s) VEMRA_SAMPLE_STEP { s[i] += addOne<BASE> (o).value; };
        eachSample<false> (object, n, track, step, samples);
    }

    /** The note loop over two channels: a stereo output's channels, or a mono one in both. */
    template <class BASE, class T>
    VEMRA_SAMPLE_PATH static void add (T& object, float* __restrict left, float* __restrict right, int n,
                                       DebugTrack& track)
    {
        const auto step = [] (T& o, int i, float* __restrict l, float* __restrict r)
                              VEMRA_SAMPLE_STEP { put<true> (addOne<BASE> (o), l, r, i); };
        eachSample<false> (object, n, track, step, left, right);
    }
};

/** Binds every block loop of the sound classes that object (created as exactly T) has to
    the loops for T. Defined in bind.h, after the sound classes. */
template <class T>
void bindBlockLoops (T& object);
} // namespace internal
} // namespace vemra

// The block loops the sound classes run when no loop is bound to their object (known.h): a
// copy, an object not made as its exact class, a stereo block whose channels overlap, an
// interleaved block. They call prepare(), the input hook and process() through the virtual
// table, sample by sample: the effect's loop in place and the note's loop that adds into
// its block. Each is one template for every block a sound class takes: a mono buffer, an
// interleaved one (both walked by one cursor over whole frames) and a stereo buffer (two
// mono buffers walked together); only how a frame is read and stored differs between them.
//
// The input hook is protected, so that a user's sound cannot call it out of turn, and its
// class befriends internal::Known alone. These loops reach it through Known::inputOf()
// rather than by a friendship of their own: whatever runs the hook outside the sound classes
// then goes through the one helper, and the hook's class keeps a single friend to audit.
#pragma once

#include "debugtrack.h"
#include "inlining.h"
#include "known.h"

#include <type_traits>
#include <utility>

namespace vemra
{
namespace internal
{
struct VirtualLoops
{
    /** True for a block walked by one cursor over whole frames (a mono or an interleaved
        buffer), false for a stereo buffer (a left and a right mono buffer). */
    template <class BLOCK, class = void>
    struct OneCursor : std::false_type
    {};

    template <class BLOCK>
    struct OneCursor<BLOCK, std::void_t<decltype (std::declval<BLOCK&>().ptr)>> : std::true_type
    {};

    /** Writes (or, where ADD, adds) value at the cursor and moves the cursor past it. The
        value is read before the cursor, as an assignment's right side is. */
    template <bool ADD, class SAMPLE, class VALUE>
    VEMRA_SAMPLE_PATH static void putAt (SAMPLE*& cursor, const VALUE& value)
    {
        if constexpr (ADD)
            *cursor++ += value;
        else
            *cursor++ = value;
    }

    /** Writes (or, where ADD, adds) a frame at the block's cursor(s) and moves past it: a
        frame of the block's own width where it has one cursor; left and right of a stereo
        frame, or one mono frame into both, where it has two. The frame is read where it
        lies, after each store, as the sound classes' loops always read their out. */
    template <bool ADD, class BLOCK, class FRAME>
    VEMRA_SAMPLE_PATH static void putAndAdvance (BLOCK& block, const FRAME& frame)
    {
        if constexpr (OneCursor<BLOCK>::value)
        {
            putAt<ADD> (block.ptr, frame);
        }
        else if constexpr (std::is_same_v<FRAME, vemra::signal>)
        {
            putAt<ADD> (block.left.ptr, frame);
            putAt<ADD> (block.right.ptr, frame);
        }
        else
        {
            putAt<ADD> (block.left.ptr, frame.l);
            putAt<ADD> (block.right.ptr, frame.r);
        }
    }

    /** The effect loop of the sound class BASE over a block, in place: prepare(); then from
        the cursor(s) to the end, each frame is fed as the input, the input hook and process()
        run, the frame is replaced by out, and the debug track moves on with it. */
    template <class BASE, class BLOCK>
    VEMRA_BLOCK_STEP static void modify (BASE& object, BLOCK& block)
    {
        object.prepare();
        DebugTrack track;

        while (! block.finished())
        {
            object.in = static_cast<typename BASE::InputSignal> (block);
            Known::inputOf (object);
            object.process();
            putAndAdvance<false> (block, object.out);
            track.advance();
        }
    }

    /** The note loop of the note class BASE over a block: prepare(); then each frame's out
        is added into the block, and the debug track moves on with it. True while the note is
        not finished. */
    template <class BASE, class BLOCK>
    VEMRA_BLOCK_STEP static bool add (BASE& note, BLOCK& block)
    {
        note.prepare();
        DebugTrack track;

        while (! block.finished())
        {
            note.process();
            putAndAdvance<true> (block, note.out);
            track.advance();
        }

        return ! note.finished();
    }
};
} // namespace internal
} // namespace vemra

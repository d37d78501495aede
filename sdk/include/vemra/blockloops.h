// The block loops that the sound classes bind to an object of a known class (known.h): the
// effect's loop in place, its loop through the host's channels (through.h) and the note's
// loop that adds into its block. Each is one template for one channel and for two: a block
// of one channel is a mono buffer, a block of two a stereo buffer (two mono buffers walked
// together), and only how the loop reaches the samples differs between them.
#pragma once

#include "buffer.h"
#include "debugtrack.h"
#include "inlining.h"
#include "known.h"
#include "through.h"

#include <algorithm>
#include <type_traits>

namespace vemra
{
namespace internal
{
struct BlockLoops
{
    /** Runs loop (n, channels...) over the n samples from the block's cursors to the nearest
        end (one channel for a mono buffer, left and right for a stereo one), then moves the
        cursors past them. */
    template <class BLOCK, class LOOP>
    VEMRA_BLOCK_STEP static void overChannels (BLOCK& block, LOOP&& loop)
    {
        if constexpr (std::is_same_v<BLOCK, vemra::buffer>)
        {
            const int n = static_cast<int> (block.end - block.ptr);
            loop (n, reinterpret_cast<float*> (block.ptr));
            block.ptr = block.end;
        }
        else
        {
            const int n = static_cast<int> (
                std::min (block.left.end - block.left.ptr, block.right.end - block.right.ptr));
            loop (n, reinterpret_cast<float*> (block.left.ptr), reinterpret_cast<float*> (block.right.ptr));
            block.left.ptr += n;
            block.right.ptr += n;
        }
    }

    /** The effect loop of the sound class BASE over a block, in place, for an object that is
        exactly a T. */
    template <class BASE, class T, class BLOCK>
    VEMRA_BLOCK_STEP static void modify (BASE& object, BLOCK block)
    {
        Known::prepare<BASE> (static_cast<T&> (object));
        DebugTrack track;

        overChannels (block, [&] (int n, auto*... channels) VEMRA_SAMPLE_STEP {
            Known::modify<BASE> (static_cast<T&> (object), channels..., n, track);
        });
    }

    /** The same loop reading the host's input(s) and writing its outputs (see through.h): a
        mono effect reads the left input and writes both outputs. */
    template <class BASE, class T>
    VEMRA_BLOCK_STEP static void through (BASE& object, const Through& block)
    {
        Known::prepare<BASE> (static_cast<T&> (object));
        DebugTrack track { block.debug };
        auto& exact = static_cast<T&> (object);

        if constexpr (std::is_same_v<typename BASE::InputSignal, vemra::signal>)
            KnownThrough::modifyMono<BASE> (exact, block.input[0], block.output[0], block.output[1], block.frames,
                                            track);
        else
            KnownThrough::modifyStereo<BASE> (exact, block.input[0], block.input[1], block.output[0], block.output[1],
                                              block.frames, track);
    }

    /** The note loop of the note class BASE over a block, each sample's output added in, for
        a note that is exactly a T; true while the note is not finished. */
    template <class BASE, class T, class BLOCK>
    VEMRA_BLOCK_STEP static bool add (BASE& note, BLOCK block)
    {
        // prepare() and finished() through BASE: T may have made the one protected, or hidden
        // the other behind a member of its own.
        note.prepare();
        DebugTrack track;

        overChannels (block, [&] (int n, auto*... channels) VEMRA_SAMPLE_STEP {
            Known::add<BASE> (static_cast<T&> (note), channels..., n, track);
        });

        return ! note.finished();
    }
};
} // namespace internal
} // namespace vemra

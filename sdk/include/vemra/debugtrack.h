// The processing loops' hold on the calling thread's debug audio track. Looking the track up
// goes through thread-local storage, which in a mini-plugin is a call; a loop therefore
// looks it up once per block and then moves its cursor by plain pointer steps.
//
// The track is always the debug-support buffer (DebugOutput<true>): without debug support
// no session ever creates it, so there is nothing to move. Reading it the same way in
// every unit keeps the inline sound classes identical whatever a unit's debug setting.
#pragma once

#include "debug.h"

namespace vemra
{
namespace internal
{
/** The calling thread's debug track for one block (nothing without debug support, or before
    the thread's first debug session). */
class DebugTrack
{
public:
    DebugTrack()
    {
        if (auto* b = DebugOutput<true>::buffer.get())
            samples = &b->samples;
    }

    /** One sample on, stopping at the track's end (Debug::advance without the lookup). */
    void advance()
    {
        if (samples != nullptr && ! samples->finished())
            ++samples->ptr;
    }

    /** The cursor's distance from the track's start (0 without a track). */
    int position() const { return samples != nullptr ? samples->offset() : 0; }

    /** Puts the cursor at offset, at most the track's end; several renderings of the same
        block (one per note) so each tap their samples at the block's positions. */
    void seek (int offset)
    {
        if (samples == nullptr)
            return;

        const int limit = samples->size;
        samples->ptr = reinterpret_cast<signal*> (samples->data()) + (offset < 0 ? 0 : offset < limit ? offset : limit);
    }

private:
    vemra::buffer* samples = nullptr;
};
} // namespace internal
} // namespace vemra

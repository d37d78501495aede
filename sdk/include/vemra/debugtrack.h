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
    the thread's first debug session). While it exists it keeps the track's cursor in a
    member of its own, which the buffer points at for the debug stream to use: a loop's
    object then sits on the loop's stack, where the compiler knows that the sound's members
    cannot overlap it. Tracks nest (a synth's, then a note's): each hands the cursor back to
    where it found it. */
class DebugTrack
{
public:
    using Buffer = DebugOutput<true>::Buffer;

    DebugTrack() : DebugTrack (DebugOutput<true>::buffer.get()) {}

    /** The track of the thread's buffer b, which the caller has looked up already (null
        where the thread has none): an adapter's debug session holds it for the block. */
    explicit DebugTrack (Buffer* b)
    {
        if (b != nullptr)
        {
            track = b;
            cursor = b->cursor();
            previous = b->cursorAt;
            b->cursorAt = &cursor;
        }
    }

    ~DebugTrack()
    {
        if (track == nullptr)
            return;

        track->cursorAt = previous;
        track->cursor() = cursor < track->samples.end ? cursor : track->samples.end;
    }

    DebugTrack (const DebugTrack&) = delete;
    DebugTrack& operator= (const DebugTrack&) = delete;

    /** One sample on, stopping at the track's end (Debug::advance without the lookup). */
    void advance()
    {
        if (track != nullptr && cursor < track->samples.end)
            ++cursor;
    }

    /** How many samples the cursor can still move (0 without a track). */
    int room() const
    {
        return track != nullptr && cursor < track->samples.end ? static_cast<int> (track->samples.end - cursor) : 0;
    }

    /** One sample on, where room() said there is room (no check, so that a loop's steps
        can be added up). A sound that moves the cursor itself (Debug::advance) can take it
        past the end this way; every reader treats that as the end, and the cursor is put
        back at the end when the track goes. */
    void step() { ++cursor; }

    /** The cursor's distance from the track's start (0 without a track). */
    int position() const { return track != nullptr ? static_cast<int> (cursor - start()) : 0; }

    /** Puts the cursor at offset, at most the track's end; several renderings of the same
        block (one per note) so each tap their samples at the block's positions. */
    void seek (int offset)
    {
        if (track == nullptr)
            return;

        const int limit = track->samples.size;
        cursor = start() + (offset < 0 ? 0 : offset < limit ? offset : limit);
    }

private:
    Buffer* track = nullptr;
    signal* cursor = nullptr;
    signal** previous = nullptr;

    signal* start() const { return reinterpret_cast<signal*> (track->samples.data()); }
};
/** The buffer the loops' debug track follows on this thread, from the session the caller
    opened: with debug support the session's own (the same buffer, already looked up),
    without it the lookup DebugTrack() makes. */
inline DebugOutput<true>::Buffer* trackedBuffer (const DebugOutput<true>::Session& session)
{
    return session.openedBuffer();
}

inline DebugOutput<true>::Buffer* trackedBuffer (const DebugOutput<false>::Session&)
{
    return DebugOutput<true>::buffer.get();
}
} // namespace internal
} // namespace vemra

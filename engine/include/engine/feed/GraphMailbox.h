// Where the block path leaves the mini-plugin's graph for the window: one slot, written by
// the audio thread and read by the window's timer, meeting only through an atomic state.
// Neither side ever waits: a block that finds the window reading leaves the graph dirty and
// posts it with a later block, and a window that finds a block writing takes it next tick.
#pragma once

#include <atomic>
#include <memory>

namespace vemra
{
class ForeignGraph;
struct Graph;
} // namespace vemra

namespace Engine
{
class GraphMailbox
{
public:
    /** Allocates the slot, so that posting never allocates. */
    GraphMailbox();
    ~GraphMailbox();

    /** Audio thread: copies the graph into the slot (replacing one the window has not taken
        yet) and returns true; false, touching nothing, while the window is reading it. */
    bool post (const vemra::ForeignGraph& graph) noexcept;

    /** Window: copies the graph posted since the last take into destination and returns
        true; false when none was posted or a block is writing one right now. */
    bool take (vemra::Graph& destination) noexcept;

    /** Whether a posted graph waits to be taken. */
    bool hasGraph() const noexcept { return state.load() == full; }

private:
    enum State
    {
        empty,
        writing,
        full,
        reading
    };

    std::atomic<int> state { empty };
    std::unique_ptr<vemra::Graph> slot;
};
} // namespace Engine

// Where the block path leaves the mini-plugin's graph for the window: one slot, written by
// the audio thread and read by the window's timer, meeting only through an atomic state.
//
// The slot is the only copy the audio thread makes: a host writes the mini-plugin's graph
// straight into it while the mailbox lends it out, and it lends it only while the slot is
// empty, that is, while the window wants a graph. Until the window takes the one posted,
// no block copies anything: the mini-plugin's graph stays dirty and the newest one goes with
// the first block after the take, so a sound that redraws every block costs one copy per
// pick-up. Neither side ever waits, and the window never sees a slot half written: it reads
// only a posted slot, which no block writes until the window has taken it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace vemra
{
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

    /** The writer (the audio thread, or a thread that keeps it away): lends the slot for
        one write when the window wants a graph (the last one was taken or discarded); null,
        touching nothing, otherwise. A lent slot goes back through endLoan. */
    vemra::Graph* lend() noexcept;

    /** The writer, after a lend: posts the slot for the window when a whole graph was
        written into it (and counts the post); else gives it back, wanted as before. */
    void endLoan (bool written) noexcept;

    /** Window: copies the posted graph into destination and returns true, leaving the slot
        wanted; false when none is posted. */
    bool take (vemra::Graph& destination) noexcept;

    /** Any thread: forgets a posted graph the window has not taken (what a mini-plugin that
        no longer plays drew) and returns true; false when none was posted. One
        compare-and-swap: the audio thread calls it at a load's exchange. */
    bool discard() noexcept;

    /** Message thread, as a window opens: writes into every page of the wanted slot (what it
        holds is never shown), so that the audio thread's first copy does not fault on each
        of its 690 pages, as it would after any fork of the process since they were last
        written (JUCE forks gsettings as its desktop starts). Skipped while the slot is lent
        or posted. */
    void touchSlot() noexcept;

    /** Whether the window wants a graph: the slot is empty. */
    bool isWanted() const noexcept { return state.load() == wanted; }
    /** Whether a posted graph waits to be taken. */
    bool hasGraph() const noexcept { return state.load() == posted; }

    /** The graphs posted so far; any thread, a relaxed count. */
    std::uint64_t getPostCount() const noexcept { return posts.load (std::memory_order_relaxed); }

private:
    enum State
    {
        wanted, // empty: the next block may write a graph
        lent,   // a block writes into the slot
        posted, // a whole graph waits for the window
        taking  // the window copies it out
    };

    std::atomic<int> state { wanted };
    std::atomic<std::uint64_t> posts { 0 };
    std::unique_ptr<vemra::Graph> slot;
};
} // namespace Engine

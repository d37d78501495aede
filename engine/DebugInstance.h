// The part of every mini-plugin host (and synth voice) that the step debugger reaches: a
// one-count semaphore that keeps the debugger's attach and detach out of a running block,
// the attached shared block, and the round trip that sends a block to the debug harness
// and takes its result back.
//
// Audio-thread contract of runRoundTrip: it allocates nothing, takes no lock, throws
// nothing, and waits for the harness at most as long as the block lasts at its sample
// rate; a harness that misses that is passed by (see runRoundTrip).
#pragma once

#include "engine/DebugSharedMemory.h"
#include "engine/DebugState.h"

#include <atomic>
#include <semaphore>

namespace Debug
{
class Instance
{
public:
    /** What the round trip needs of the host that runs it. */
    class Host
    {
    public:
        /** The raw value of control `index` (0 to 127) to send to the harness. */
        virtual float getDebugControl (int index) = 0;

        /** Takes back the raw value the harness left for control `index`; only finite values
            are given. */
        virtual void setDebugControl (int index, float value) = 0;

        /** The synth host: the harness has ended voice `voice` (0 to 31). */
        virtual void endVoice (int /*voice*/) {}

    protected:
        ~Host() = default;
    };

    /** One host block. */
    struct AudioBlock
    {
        const float* const* inputs = nullptr; // channels 0 and 1; null: no audio input
        float* const* outputs = nullptr;      // channels 0 and 1; may be the inputs
        int numSamples = 0;
        double sampleRate = 44100.0;                // sets the time the harness is given
        EventKind processKind = EventKind::process; // synthProcess in the synth host
    };

    Instance() = default;

    /** Waits until no block runs any more. */
    virtual ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    /** Attaches the host to a shared block, or detaches it when null; waits for a running
        block to end first, and takes effect with the next block. The block must stay mapped
        until the host is detached again. */
    virtual void attach (SharedMemory<State>* sharedBlock);

    /** Takes the semaphore: a negative time waits as long as it takes, 0 only tries (the
        audio thread), otherwise waits at most that many milliseconds. True when taken. */
    bool wait (int milliseconds);

    /** Gives the semaphore back; only after a wait that returned true. */
    void release();

    bool isAttached() const noexcept { return block.load (std::memory_order_acquire) != nullptr; }
    SharedMemory<State>* getBlock() const noexcept { return block.load (std::memory_order_acquire); }

    /** Queues an event for the harness's next block; false when no block is attached or 128
        events are queued already (the event is dropped). Any thread. */
    bool appendEvent (const EventRecord& record) noexcept;

    /** Sends one block through the attached shared block; the caller holds the semaphore.
        - Stopped or paused at a breakpoint: the block passes through (silence without
          inputs), the queued events and the last slot's samples are cleared; true.
        - Any other flag of 0x01 to 0x40 set: passes through, clears the events; false.
        - Otherwise hands the input, the control values and a process event to the harness
          and waits for its answer for as long as the block lasts at the sample rate. An
          answer takes the output and the control values back unless
          the harness raised the exception flag; no answer in time passes the block through,
          prints "Process aborted.\n" when the process is stopped and otherwise "Process
          timed out.\n" and sets the timed-out flag; an answer that comes later is ignored.
        Blocks longer than 16,384 samples are sent in pieces. True when the block was
        processed or passed through; false also when no block is attached. */
    bool runRoundTrip (const AudioBlock& audio, Host& host) noexcept;

private:
    bool exchangePiece (SharedMemory<State>& shared, const AudioBlock& audio, int offset, int frames,
                        Host& host) noexcept;

    std::binary_semaphore semaphore { 1 };
    std::atomic<SharedMemory<State>*> block { nullptr };
};
} // namespace Debug

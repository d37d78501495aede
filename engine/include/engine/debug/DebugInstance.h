// The part of every mini-plugin host (and synth voice) that the step debugger reaches: a
// one-count exclusion that keeps the debugger's attach and detach out of a running block
// (taken and given back in user space while nobody else wants it, so a block costs no
// system call),
// the attached shared block, and the round trip that sends a block to the debug harness
// and takes its result back.
//
// Audio-thread contract of runRoundTrip: it allocates nothing, takes no lock, throws
// nothing, and waits for the harness at most as long as the block lasts at its sample
// rate; a harness that misses that is passed by (see runRoundTrip).
#pragma once

#include "engine/debug/DebugSharedMemory.h"
#include "engine/debug/DebugState.h"
#include "platform/FutexLock.h"

#include <atomic>
#include <chrono>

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
          inputs), the queued events and the block's samples of the last slot are cleared;
          true.
        - Any other flag of 0x01 to 0x40 set: passes through, clears the events; false.
        - Otherwise hands the input, the control values and a process event to the harness
          and waits for its answer for as long as the block lasts at the sample rate. An
          answer takes the output and the control values back unless the harness raised
          the exception flag. No answer in time costs only that block: it passes through
          (silence without inputs), the late answer is told apart by its number and
          ignored, and the next block is handed over again. When the process was stopped
          meanwhile (a breakpoint), "Process aborted.\n" is printed; only a harness that
          has answered no block for 1,000 ms gets "Process timed out.\n" and the timed-out
          flag, which passes blocks by until the debugger resumes.
        Blocks longer than 16,384 samples are sent in pieces. True when the block was
        processed or passed through; false also when no block is attached. */
    bool runRoundTrip (const AudioBlock& audio, Host& host) noexcept;

    /** How long the audio thread watches for the harness's answer before it sleeps in the
        kernel (see Platform::SharedEvent::waitUntilEquals); for measuring. Any thread. */
    static void setAnswerSpin (std::chrono::nanoseconds spin) noexcept;

private:
    bool exchangePiece (SharedMemory<State>& shared, const AudioBlock& audio, int offset, int frames,
                        Host& host) noexcept;

    Platform::FutexLock exclusion;
    std::atomic<SharedMemory<State>*> block { nullptr };

    // When the harness missed its first block of an unbroken run of missed blocks; the
    // epoch while it answers. Audio thread only (and attach, under the exclusion).
    SharedMemory<State>::Clock::time_point missingSince {};
};
} // namespace Debug

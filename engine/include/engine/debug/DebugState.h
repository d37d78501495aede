// The debugger's shared block: the one record through which the plug-in's audio path and
// the debug harness (another process) exchange every audio block while a mini-plugin is
// debugged, with the debugger's flags, the block's event records, the variables text and
// the mini-plugin's debug audio, graph and console. Both processes compile it from this
// header and its layout is fixed byte for byte.
//
// Everything in the block may have been written by the other process: every index, count
// and length is read once and clamped before use (the accessors below do that), and the
// graph and console are copied out as bytes, never used as objects in place.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Debug
{
/** The name every block's name starts with; each block gets its own name from it. */
constexpr const char* blockNamePrefix = "VemraDebug";

constexpr int maxFrames = 16384;      // samples of one channel in a slot or record
constexpr int maxEvents = 128;        // event records of one block
constexpr int numControls = 128;      // control values the plug-in exchanges
constexpr int numControlValues = 360; // control values the block has room for
constexpr int maxVoices = 32;         // voices of the synth host
constexpr std::size_t textCapacity = 8 * 1024 * 1024;
constexpr std::size_t graphBytes = 2'822'680; // a vemra::Graph
constexpr std::size_t consoleBytes = 16'392;  // a vemra::Console

/** Bits of the flags word. Any bit of passThroughFlags makes the audio path pass blocks
    through without waking the harness. */
enum Flag : std::uint32_t
{
    stoppedFlag = 0x01,
    exceptionFlag = 0x02,
    timedOutFlag = 0x04,
    pausedFlag = 0x08,
    notYetDebuggingFlag = 0x10,
    passThroughFlags = 0x7f, // 0x20 and 0x40 belong to the harness
    detachRequestedFlag = 0x80,
    variablesReadyFlag = 0x100
};

enum class EventKind : std::uint32_t
{
    process = 0,      // frames
    control = 1,      // control index, value (f32)
    preset = 2,       // preset index
    synthProcess = 3, // frames
    synthControl = 4, // control index, value (f32)
    synthPreset = 5,  // preset index
    renderVoice = 6,  // voice, start offset, frames; byte +16 is 1 until the voice ends
    noteStart = 7,    // voice, note, velocity (f32)
    noteStop = 8,     // voice, velocity (f32), 1 until the voice ends
    pitchWheel = 9,   // voice, value
    controller = 10,  // voice, controller, value
    noteControl = 11, // voice, control index, value (f32)
    notePreset = 12   // voice, preset index
};

/** One event of a block: its kind, three argument words, then bytes that only some kinds
    use; every unused byte is 0. */
struct EventRecord
{
    std::uint32_t kind;
    std::uint32_t arguments[3];
    std::uint8_t more[52]; // more[0] is byte +16
};

/** Reads a value that the other process may change at any moment, once, so that the value
    that was checked is the value that is used. */
template <typename Word>
Word readShared (Word& word) noexcept
{
    return std::atomic_ref<Word> (word).load (std::memory_order_relaxed);
}

/** A float argument as the word that carries it. */
constexpr std::uint32_t floatWord (float value) noexcept { return std::bit_cast<std::uint32_t> (value); }

constexpr EventRecord makeEvent (EventKind kind, std::uint32_t first = 0, std::uint32_t second = 0,
                                 std::uint32_t third = 0) noexcept
{
    return { (std::uint32_t) kind, { first, second, third }, {} };
}

/** The host's audio of one block: the plug-in writes the input and the harness the output. */
struct ProcessAudio
{
    std::int32_t state; // 2 when the plug-in hands a block over
    std::int32_t frames;
    float channels[2][maxFrames];
};

/** The mini-plugin's debug audio of one block, written by the harness. */
struct DebugAudio
{
    std::int32_t state; // 1 when the plug-in hands a block over
    std::int32_t frames;
    float samples[maxFrames];
};

struct State
{
    ProcessAudio processAudio[2];
    std::int32_t currentProcessAudio; // the slot of the last hand-over (0 or 1)
    DebugAudio debugAudio[2];
    std::int32_t currentDebugAudio; // the record of the last hand-over (0 or 1)
    float controls[numControlValues];
    std::uint32_t eventCount;
    EventRecord events[maxEvents];
    std::uint32_t flags;

    // The two events, as futex words (Platform::SharedEvent): the plug-in writes the
    // number of each block it hands over into processStart, the harness writes the number
    // of each block it finished into processEnd.
    std::uint32_t processStart;
    std::uint32_t processEnd;

    char text[textCapacity]; // the variables of a stopped frame
    std::uint64_t textLength;
    std::int32_t harnessWord; // the harness's; the plug-in only clears it
    std::uint32_t reserved;
    alignas (8) std::uint8_t graph[graphBytes];
    std::uint8_t console[consoleBytes];

    //==========================================================================
    // Flags: atomic read-modify-write, as three processes' threads change bits of one word.

    std::uint32_t loadFlags() noexcept
    {
        return std::atomic_ref<std::uint32_t> (flags).load (std::memory_order_acquire);
    }
    void setFlags (std::uint32_t bits) noexcept
    {
        std::atomic_ref<std::uint32_t> (flags).fetch_or (bits, std::memory_order_acq_rel);
    }
    void clearFlags (std::uint32_t bits) noexcept
    {
        std::atomic_ref<std::uint32_t> (flags).fetch_and (~bits, std::memory_order_acq_rel);
    }

    //==========================================================================
    // Events.

    /** Appends a record while fewer than 128 are queued (whatever count the harness left);
        false when the record was dropped. Safe against another thread appending too. */
    bool appendEvent (const EventRecord& record) noexcept;

    /** The number of queued records, at most 128. */
    int getEventCount() noexcept;

    void clearEvents() noexcept { std::atomic_ref<std::uint32_t> (eventCount).store (0, std::memory_order_release); }

    //==========================================================================
    // What the harness wrote, clamped.

    /** The slot and record of the last hand-over: 1 when the word holds 1, else 0. */
    int getProcessAudioIndex() noexcept;
    int getDebugAudioIndex() noexcept;

    /** The debug audio of the last hand-over: points `samples` at them and returns their
        count, 0 to 16,384. */
    int getDebugAudio (const float*& samples) noexcept;

    /** The variables text, at most 8 MiB. */
    std::string_view getText() noexcept;

    /** True when the harness's graph has a series in use or a series with points. */
    bool graphIsActive() noexcept;

    /** True when the dirty flag of the harness's graph is set (any byte but 0). */
    bool graphIsDirty() noexcept;

    /** Copies the harness's graph into `destination`, a vemra::Graph of this process, of
        `size` bytes: its table pointers stay this process's, counts are clamped to the
        graph's limits and only the points in use are copied. False, copying nothing, when
        the size is not that of a graph. */
    bool copyGraph (void* destination, std::size_t size) noexcept;

    /** True when the harness's console holds text. */
    bool consoleHasText() noexcept;

    /** Copies the harness's console into `destination`, a vemra::Console of `size` bytes,
        with its length clamped to 0..16,384 and the text terminated there. False, copying
        nothing, when the size is not that of a console. */
    bool copyConsole (void* destination, std::size_t size) noexcept;
};

static_assert (sizeof (ProcessAudio) == 131'080);
static_assert (offsetof (ProcessAudio, frames) == 4 && offsetof (ProcessAudio, channels) == 8);
static_assert (offsetof (ProcessAudio, channels[1]) == 65'544);
static_assert (sizeof (DebugAudio) == 65'544 && offsetof (DebugAudio, samples) == 8);
static_assert (sizeof (EventRecord) == 68 && offsetof (EventRecord, arguments) == 4
               && offsetof (EventRecord, more) == 16);

static_assert (offsetof (State, processAudio[0]) == 0);
static_assert (offsetof (State, processAudio[1]) == 131'080);
static_assert (offsetof (State, currentProcessAudio) == 262'160);
static_assert (offsetof (State, debugAudio[0]) == 262'164);
static_assert (offsetof (State, debugAudio[1]) == 327'708);
static_assert (offsetof (State, currentDebugAudio) == 393'252);
static_assert (offsetof (State, controls) == 393'256);
static_assert (offsetof (State, eventCount) == 394'696);
static_assert (offsetof (State, events) == 394'700);
static_assert (offsetof (State, flags) == 403'404);
static_assert (offsetof (State, processStart) == 403'408);
static_assert (offsetof (State, processEnd) == 403'412);
static_assert (offsetof (State, text) == 403'416);
static_assert (offsetof (State, textLength) == 8'792'024);
static_assert (offsetof (State, harnessWord) == 8'792'032);
static_assert (offsetof (State, reserved) == 8'792'036);
static_assert (offsetof (State, graph) == 8'792'040);
static_assert (offsetof (State, console) == 11'614'720);
static_assert (sizeof (State) == 11'631'112);
static_assert (std::atomic_ref<std::uint32_t>::is_always_lock_free);
} // namespace Debug

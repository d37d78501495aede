// The live channel: how a proxy mini-plugin, standing in for a sound inside another
// application (a game, another host), hands each audio block to the plug-in's live worker
// and plays the audio that comes back. The two meet only through one shared file per proxy
// instance, mapped whole by both, and futex wakes on each block's state word.
//
//   struct MySound : vemra::stereo::Sound
//   {
//       vemra::Tarpo link { "/path/to/workspace/instances" };
//       void process (vemra::stereo::buffer buffer) override
//       {
//           link.process (buffer.left.data(), buffer.right.data(), buffer.left.size,
//                         static_cast<float> (vemra::fs), controls);
//       }
//   };
//
// VEMRA_TARPO_BUFFERED (default 1) chooses the mechanism: Buffered hands each block over and
// plays audio computed earlier, a fixed latency later, never waiting; RequestReply (0) waits
// for its block's answer, never longer than the block lasts and never longer than 3 ms.
//
// The file is created O_EXCL, 0600, with its blocks allocated on disk (a sparse file would
// raise SIGBUS on the host's audio thread when the disk fills), and opened O_NOFOLLOW and
// checked (a regular file of ours, of the exact size) before it is mapped. The layout is
// fixed byte for byte: the static assertions at the end keep it so.
#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef VEMRA_TARPO_BUFFERED
 #define VEMRA_TARPO_BUFFERED 1
#endif

namespace vemra
{
struct Tarpo
{
    static constexpr std::uint32_t version = 1;
    static constexpr std::uint32_t channels = 2;
    static constexpr std::uint32_t parameters = 128;
    static constexpr std::uint32_t quantum = 16384; // largest block, in frames
    static constexpr std::uint32_t capacity = 8;    // blocks in flight
    static constexpr std::uint32_t timeline = 65536;
    static constexpr std::uint32_t eventCapacity = 512;
    static constexpr std::uint32_t timeoutMilliseconds = 3;
    static constexpr std::uint32_t leaseMilliseconds = 2000;

    enum Mechanism : std::uint32_t
    {
        RequestReply = 0,
        Buffered = 1
    };
    static constexpr Mechanism mechanism = VEMRA_TARPO_BUFFERED ? Buffered : RequestReply;

    static constexpr std::uint32_t magicValue = 0x5452504F; // "TRPO"
    static constexpr std::uint32_t protocolValue = 1;
    static constexpr std::uint32_t fileBytes = 2154800;

    /** Block states: who owns the block. */
    static constexpr std::uint32_t stateFree = 0, stateRequest = 1, stateProcessing = 2, stateResponse = 3;

    /** Event kinds. */
    static constexpr std::uint32_t controlChange = 0, presetSelection = 1;

    using Word = std::atomic<std::uint32_t>;
    static_assert (Word::is_always_lock_free && sizeof (Word) == 4 && alignof (Word) == 4,
                   "Tarpo requires aligned lock-free 32-bit atomics");

    struct Event
    {
        std::int32_t index = 0;
        float value = 0.0f;
        std::uint32_t kind = controlChange;
    };

    /** One answered frame waiting for its play position (the proxy's memory only). */
    struct Frame
    {
        std::uint64_t position = ~std::uint64_t (0);
        std::uint32_t generation = 0;
        float left = 0.0f;
        float right = 0.0f;
    };

    struct Block
    {
        Word state { stateFree };
        std::uint32_t generation = 0;
        std::uint32_t frames = 0;
        std::uint32_t count = 0;
        std::uint64_t position = 0;
        float rate = 44100.0f;
        float controls[parameters] {};
        float returnedControls[parameters] {};
        std::uint32_t events = 0;
        Event event[eventCapacity] {};
        float input[channels][quantum] {};
        float output[channels][quantum] {};
    };

    struct Shared
    {
        Word magic { 0 };
        Word running { 0 };
        Word generation { 1 };
        Word serverBeat { 0 };
        Word hostBeat { 0 };
        std::uint32_t protocol = protocolValue;
        std::uint32_t bytes = fileBytes;
        std::uint32_t mode = mechanism;
        std::uint32_t outputs = channels;
        Word latency { 0 };
        Word underruns { 0 };
        Word late { 0 };
        Block blocks[capacity];
    };

    /** Milliseconds of the monotonic clock, modulo 2^32: the beats of both sides. */
    static std::uint32_t tick()
    {
        timespec now {};
        ::clock_gettime (CLOCK_MONOTONIC, &now);
        const auto milliseconds = static_cast<std::uint64_t> (now.tv_sec) * 1000u
            + static_cast<std::uint64_t> (now.tv_nsec) / 1000000u;
        return static_cast<std::uint32_t> (milliseconds);
    }

    /** The hash both sides name a channel's events by: the path with backslashes as slashes
        and A-Z in lower case, hashed byte by byte (XOR, then multiply, modulo 2^64). */
    static std::uint64_t eventHash (const std::string& path)
    {
        std::uint64_t hash = 1469598103934665603ull;
        for (char c : path)
        {
            if (c == '\\')
                c = '/';
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');
            hash ^= static_cast<unsigned char> (c);
            hash *= 1099511628211ull;
        }
        return hash;
    }

    /** "VemraTarpo.<hash>.request" or ".response". */
    static std::string eventName (const std::string& path, bool reply)
    {
        return "VemraTarpo." + std::to_string (eventHash (path)) + (reply ? ".response" : ".request");
    }

    /** Wakes every process that waits on the word (a non-private futex: the file is shared). */
    static void wake (Word& word)
    {
        ::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }

    /** Waits while the word holds value, at most the given nanoseconds; a wake, a change or a
        signal may end it earlier. */
    static void waitWhile (Word& word, std::uint32_t value, std::int64_t nanoseconds)
    {
        if (nanoseconds <= 0)
            return;
        timespec timeout { static_cast<time_t> (nanoseconds / 1000000000),
                           static_cast<long> (nanoseconds % 1000000000) };
        ::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAIT, value, &timeout, nullptr, 0);
    }

    /** One channel file mapped read-write. */
    struct Mapping
    {
        Shared* data = nullptr;
        int file = -1;
        std::string path, requestEvent, responseEvent;

        Mapping() = default;
        Mapping (const Mapping&) = delete;
        Mapping& operator= (const Mapping&) = delete;
        ~Mapping() { close(); }

        /** Opens (with create: creates, which fails when anything is at path, and holds a
            shared flock on it while it is open) and maps the channel file; false, with
            nothing open, when it is not a regular file of this user of exactly fileBytes, or
            its magic, protocol or size field is wrong. */
        bool open (const std::string& filePath, bool create)
        {
            close();
            path = filePath;
            requestEvent = eventName (path, false);
            responseEvent = eventName (path, true);

            const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0);
            file = ::open (path.c_str(), flags, 0600);
            if (file < 0)
                return false;

            // The creator holds a shared lock for as long as the file is open, taken before
            // the magic makes the file valid: a worker that can lock a file with its magic
            // exclusively knows the proxy has gone, whatever became of its process id (a file
            // without it may be one being created).
            // Waiting, not LOCK_NB: a worker sweeping the folder may hold the lock for a
            // moment, and giving up would leave this instance silent for its whole life.
            if (create && (::flock (file, LOCK_SH) != 0 || ::posix_fallocate (file, 0, fileBytes) != 0))
                return fail (true);

            struct stat status
            {};
            if (::fstat (file, &status) != 0 || ! S_ISREG (status.st_mode) || status.st_uid != ::geteuid()
                || status.st_size != static_cast<off_t> (fileBytes))
                return fail (create);

            void* view = ::mmap (nullptr, fileBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, file, 0);
            if (view == MAP_FAILED)
                return fail (create);

            if (create)
            {
                data = new (view) Shared();
                data->magic.store (magicValue, std::memory_order_release);
            }
            else
            {
                data = static_cast<Shared*> (view);
            }

            if (data->magic.load (std::memory_order_acquire) != magicValue || data->protocol != protocolValue
                || data->bytes != fileBytes)
                return fail (create);
            return true;
        }

        /** Wakes the other side: the client after a request, the worker after an answer. */
        static void signal (Block& block) { wake (block.state); }

        /** Waits at most the given milliseconds while the block stays in state. */
        static void wait (Block& block, std::uint32_t state, int milliseconds)
        {
            waitWhile (block.state, state, static_cast<std::int64_t> (milliseconds) * 1000000);
        }

        void close()
        {
            if (data != nullptr)
                ::munmap (data, fileBytes);
            data = nullptr;
            if (file >= 0)
                ::close (file);
            file = -1;
        }

    private:
        bool fail (bool removeCreated)
        {
            close();
            if (removeCreated)
                ::unlink (path.c_str());
            return false;
        }
    };

    //==============================================================================
    /** Creates this instance's channel file in folder; on any failure the client stays
        silent and file() is empty. */
    explicit Tarpo (const std::string& folder)
    {
        returned = new (std::nothrow) Frame[timeline];
        if (returned == nullptr)
            return;

        static std::atomic<unsigned> counter { 0 };
        const auto stamp = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        const std::string name = folder + "/" + std::to_string (::getpid()) + "-" + std::to_string (stamp) + "-"
            + std::to_string (counter.fetch_add (1)) + ".tarpo";

        if (mapping.open (name, true))
            channelFile = name;
    }

    explicit Tarpo (const char* folder) : Tarpo (std::string (folder != nullptr ? folder : "")) {}

    Tarpo (const Tarpo&) = delete;
    Tarpo& operator= (const Tarpo&) = delete;

    ~Tarpo()
    {
        if (mapping.data != nullptr)
            mapping.data->hostBeat.store (0, std::memory_order_release);
        if (! channelFile.empty())
            closeAndRemove (channelFile);
        delete[] returned;
    }

    /** The channel file's path; empty when it could not be created. */
    const std::string& file() const { return channelFile; }

    /** Queues a control change (kind 0) or a preset selection (1) for the next request.
        Ignored while no worker serves the channel; a full queue drops the event and counts
        an underrun. One thread may call this while another calls process(). */
    void event (int index, float value, std::uint32_t kind = controlChange)
    {
        if (mapping.data == nullptr || mapping.data->running.load (std::memory_order_acquire) == 0)
            return;

        const auto write = eventWrite.load (std::memory_order_relaxed);
        const auto next = (write + 1) % eventCapacity;
        if (next == eventRead.load (std::memory_order_acquire))
        {
            mapping.data->underruns.fetch_add (1, std::memory_order_relaxed);
            return;
        }
        ring[write] = Event { index, value, kind };
        eventWrite.store (next, std::memory_order_release);
    }

    /** Selects a preset for the next block a worker serves, after the control changes
        queued before it; the latest selection wins. Any thread: the queue keeps one
        writer (event()'s), and this is sent by process() itself. */
    void preset (int index) { pendingPreset.store (index, std::memory_order_release); }

    /** Fills left (and right, unless null) with frames samples of the worker's output,
        sending the block's input (left on both channels when right is null), and copies the
        returned meter values into controls (anything with count and entries with type and
        value, such as MiniPlugin::Parameters or the DSP library's controls). Never blocks
        on a lock; RequestReply waits for its answer at most the block's duration or 3 ms. */
    template <class Controls>
    void process (float* left, float* right, int frames, float rate, Controls& controls)
    {
        Shared* shared = mapping.data;
        if (shared == nullptr || returned == nullptr)
            return silence (left, right, frames);

        const auto now = tick();
        shared->hostBeat.store (now, std::memory_order_release);

        if (mechanism == Buffered && frames > 0)
        {
            const auto delay = static_cast<std::uint32_t> (
                std::min<std::int64_t> (32768, std::max<std::int64_t> (512, 2 * static_cast<std::int64_t> (frames))));
            const auto old = shared->latency.load (std::memory_order_acquire);
            if (delay > old)
            {
                shared->latency.store (delay, std::memory_order_release);
                // Audio queued under the old latency would play at the wrong place. The worker
                // raises the generation too, so a load and a store could lose a raise.
                if (old != 0)
                    shared->generation.fetch_add (1, std::memory_order_acq_rel);
            }
        }

        const auto current = shared->generation.load (std::memory_order_acquire);
        // Signed: a beat the worker stored after now was taken is fresh, not four billion
        // milliseconds old.
        const bool active = shared->running.load (std::memory_order_acquire) != 0
            && static_cast<std::int32_t> (now - shared->serverBeat.load (std::memory_order_acquire))
                < static_cast<std::int32_t> (leaseMilliseconds);

        if (! active || frames < 0 || frames > static_cast<int> (quantum))
        {
            eventRead.store (eventWrite.load (std::memory_order_acquire), std::memory_order_release);
            const int played = frames > 0 ? frames : 0;
            silence (left, right, played);
            position += static_cast<std::uint64_t> (played);
            if (mechanism == Buffered)
                collect (current, controls);
            return;
        }

        // Never longer than the block lasts: waiting longer would break all of the host's audio.
        auto budget = std::chrono::nanoseconds (std::chrono::milliseconds (timeoutMilliseconds));
        if (rate > 0.0f)
            budget = std::min (budget, std::chrono::nanoseconds (static_cast<std::int64_t> (frames * 1.0e9 / rate)));
        const auto deadline = std::chrono::steady_clock::now() + budget;

        if (mechanism == Buffered)
            collect (current, controls);
        else
            for (auto& block : shared->blocks)
                if (block.state.load (std::memory_order_acquire) == stateResponse)
                    block.state.store (stateFree, std::memory_order_release);

        Block& block = shared->blocks[write];
        const bool sent = frames > 0 && block.state.load (std::memory_order_acquire) == stateFree;
        if (sent)
        {
            fill (block, left, right, frames, rate, current, controls);
            block.state.store (stateRequest, std::memory_order_release);
            write = (write + 1) % capacity;
            Mapping::signal (block);
        }

        if (mechanism == RequestReply)
            answer (block, sent, left, right, frames, current, deadline, controls);
        else
            play (left, right, frames, current);

        position += static_cast<std::uint64_t> (frames);
    }

    Mapping mapping;

private:
    Frame* returned = nullptr;
    std::string channelFile;
    std::uint32_t write = 0;
    std::uint64_t position = 0;
    Event ring[eventCapacity] {};
    std::atomic<std::uint32_t> eventRead { 0 }, eventWrite { 0 };
    std::atomic<int> pendingPreset { -1 };

    void closeAndRemove (const std::string& name)
    {
        mapping.close();
        ::unlink (name.c_str());
        channelFile.clear();
    }

    static void silence (float* left, float* right, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            left[i] = 0.0f;
            if (right != nullptr)
                right[i] = 0.0f;
        }
    }

    bool serving (std::uint32_t current) const
    {
        return mapping.data->running.load (std::memory_order_acquire) != 0
            && mapping.data->generation.load (std::memory_order_acquire) == current;
    }

    template <class Controls>
    static void copyMeters (const Block& block, Controls& controls)
    {
        // The worker's process may rewrite the block at any moment: each field is read once.
        const auto count = std::min<std::uint32_t> (
            std::min<std::uint32_t> (__atomic_load_n (&block.count, __ATOMIC_RELAXED), parameters),
            static_cast<std::uint32_t> (controls.count));
        for (std::uint32_t i = 0; i < count; ++i)
            if (static_cast<int> (controls[i].type) == 6)
                controls[i].value = block.returnedControls[i];
    }

    template <class Controls>
    void fill (Block& block, const float* left, const float* right, int frames, float rate, std::uint32_t current,
               const Controls& controls)
    {
        block.position = position;
        block.generation = current;
        block.frames = static_cast<std::uint32_t> (frames);
        block.rate = rate;
        const auto count = std::min<std::uint32_t> (parameters, static_cast<std::uint32_t> (controls.count));
        block.count = count;
        for (std::uint32_t i = 0; i < count; ++i)
            block.controls[i] = static_cast<float> (controls[i]);

        std::uint32_t events = 0;
        auto read = eventRead.load (std::memory_order_relaxed);
        const auto end = eventWrite.load (std::memory_order_acquire);
        while (read != end && events < eventCapacity)
        {
            block.event[events++] = ring[read];
            read = (read + 1) % eventCapacity;
        }
        eventRead.store (read, std::memory_order_release);
        if (events < eventCapacity)
            if (const int selected = pendingPreset.exchange (-1, std::memory_order_acq_rel); selected >= 0)
                block.event[events++] = Event { selected, 0.0f, presetSelection };
        block.events = events;

        const std::size_t bytes = sizeof (float) * static_cast<std::size_t> (frames);
        std::memcpy (block.input[0], left, bytes);
        std::memcpy (block.input[1], right != nullptr ? right : left, bytes);
    }

    template <class Controls>
    void answer (Block& block, bool sent, float* left, float* right, int frames, std::uint32_t current,
                 std::chrono::steady_clock::time_point deadline, Controls& controls)
    {
        while (sent)
        {
            const auto state = block.state.load (std::memory_order_acquire);
            const auto remaining = deadline - std::chrono::steady_clock::now();
            if (state == stateResponse || remaining <= std::chrono::nanoseconds (0))
                break;
            waitWhile (block.state, state, std::chrono::duration_cast<std::chrono::nanoseconds> (remaining).count());
        }

        const bool ready = sent && block.state.load (std::memory_order_acquire) == stateResponse
            && block.generation == current && serving (current);
        if (! ready)
        {
            silence (left, right, frames);
            mapping.data->underruns.fetch_add (static_cast<std::uint32_t> (frames), std::memory_order_relaxed);
            return;
        }

        const std::size_t bytes = sizeof (float) * static_cast<std::size_t> (frames);
        std::memcpy (left, block.output[0], bytes);
        if (right != nullptr)
            std::memcpy (right, block.output[1], bytes);
        copyMeters (block, controls);
        block.state.store (stateFree, std::memory_order_release);
    }

    void play (float* left, float* right, int frames, std::uint32_t current)
    {
        const bool live = serving (current);
        std::uint32_t missing = 0;
        for (int i = 0; i < frames; ++i)
        {
            const auto at = position + static_cast<std::uint64_t> (i);
            const Frame& frame = returned[at % timeline];
            const bool ready = live && frame.position == at && frame.generation == current;
            left[i] = ready ? frame.left : 0.0f;
            if (right != nullptr)
                right[i] = ready ? frame.right : 0.0f;
            missing += ready ? 0 : 1;
        }
        if (missing != 0)
            mapping.data->underruns.fetch_add (missing, std::memory_order_relaxed);
    }

    template <class Controls>
    void collect (std::uint32_t current, Controls& controls)
    {
        Shared* shared = mapping.data;
        const auto latency = shared->latency.load (std::memory_order_acquire);
        for (auto& block : shared->blocks)
        {
            if (block.state.load (std::memory_order_acquire) != stateResponse)
                continue;

            // The worker's process may rewrite the block at any moment: what is checked is
            // read once and only that is used.
            const auto frames = __atomic_load_n (&block.frames, __ATOMIC_RELAXED);
            const auto blockPosition = __atomic_load_n (&block.position, __ATOMIC_RELAXED);
            if (__atomic_load_n (&block.generation, __ATOMIC_RELAXED) == current && frames <= quantum)
            {
                copyMeters (block, controls);
                std::uint32_t late = 0;
                for (std::uint32_t i = 0; i < frames; ++i)
                {
                    const auto due = blockPosition + latency + i;
                    if (due < position)
                    {
                        ++late;
                        continue;
                    }
                    returned[due % timeline] = Frame { due, current, block.output[0][i], block.output[1][i] };
                }
                if (late != 0)
                    shared->late.fetch_add (late, std::memory_order_relaxed);
            }
            block.state.store (stateFree, std::memory_order_release);
        }
    }
};

static_assert (sizeof (Tarpo::Event) == 12, "event layout");
static_assert (offsetof (Tarpo::Event, index) == 0 && offsetof (Tarpo::Event, value) == 4
                   && offsetof (Tarpo::Event, kind) == 8,
               "event layout");

static_assert (sizeof (Tarpo::Block) == 269344, "block layout");
static_assert (offsetof (Tarpo::Block, state) == 0, "block layout");
static_assert (offsetof (Tarpo::Block, generation) == 4, "block layout");
static_assert (offsetof (Tarpo::Block, frames) == 8, "block layout");
static_assert (offsetof (Tarpo::Block, count) == 12, "block layout");
static_assert (offsetof (Tarpo::Block, position) == 16, "block layout");
static_assert (offsetof (Tarpo::Block, rate) == 24, "block layout");
static_assert (offsetof (Tarpo::Block, controls) == 28, "block layout");
static_assert (offsetof (Tarpo::Block, returnedControls) == 540, "block layout");
static_assert (offsetof (Tarpo::Block, events) == 1052, "block layout");
static_assert (offsetof (Tarpo::Block, event) == 1056, "block layout");
static_assert (offsetof (Tarpo::Block, input) == 7200, "block layout");
static_assert (offsetof (Tarpo::Block, output) == 138272, "block layout");

static_assert (sizeof (Tarpo::Shared) == Tarpo::fileBytes, "file layout");
static_assert (offsetof (Tarpo::Shared, magic) == 0, "file layout");
static_assert (offsetof (Tarpo::Shared, running) == 4, "file layout");
static_assert (offsetof (Tarpo::Shared, generation) == 8, "file layout");
static_assert (offsetof (Tarpo::Shared, serverBeat) == 12, "file layout");
static_assert (offsetof (Tarpo::Shared, hostBeat) == 16, "file layout");
static_assert (offsetof (Tarpo::Shared, protocol) == 20, "file layout");
static_assert (offsetof (Tarpo::Shared, bytes) == 24, "file layout");
static_assert (offsetof (Tarpo::Shared, mode) == 28, "file layout");
static_assert (offsetof (Tarpo::Shared, outputs) == 32, "file layout");
static_assert (offsetof (Tarpo::Shared, latency) == 36, "file layout");
static_assert (offsetof (Tarpo::Shared, underruns) == 40, "file layout");
static_assert (offsetof (Tarpo::Shared, late) == 44, "file layout");
static_assert (offsetof (Tarpo::Shared, blocks) == 48, "file layout");
} // namespace vemra

// The debug outputs of a sound besides its graph: text printed into the module's console
// (debug.print), a debug audio track that any signal can be tapped into (x >> debug), and
// timing of calls (profile, PROFILE).
//
// The debug audio goes into the calling thread's debug buffer of 16,384 samples. An adapter
// opens a Debug::Session around each process call; the processing loops advance the
// buffer's cursor once per sample (Debug::advance) and stop at its end, so a longer block
// records only its first 16,384 samples. The plug-in receives the samples' address and the
// block's count, which it clamps to Debug::bufferSize before reading.
//
// Without debug support (HAS_VEMRA_DEBUG 0, as in the plug-ins) printing does nothing, a
// value streamed into debug is only kept for reading it back, and sessions have no audio.
#pragma once

#include "buffer.h"
#include "config.h"
#include "console.h"
#include "generic.h"
#include "perthread.h"
#include "signal.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

namespace vemra
{
namespace internal
{
/** The debug object, with (ENABLED) or without debug support; vemra::Debug is the form that
    HAS_VEMRA_DEBUG selects. */
template <bool ENABLED>
struct DebugOutput : Input
{
    static constexpr int bufferSize = 16384;
    static constexpr int printLimit = 10000;    // print() appends below this many pending characters
    static constexpr int printOnceLimit = 1024; // printOnce() appends below this many
    static constexpr int printBufferSize = 1024;

    /** What the last session on the thread was opened for. */
    enum Content
    {
        Empty = 0,
        Notes = 1,
        Effect = 2,
        Synth = 3
    };

    /** A thread's debug audio: 16,384 samples with a cursor. */
    struct Buffer
    {
        vemra::buffer samples { bufferSize };
        Content content = Empty;
        bool active = false; // something was streamed into debug since the last getAudio()
        int used = 0;        // samples of the last session, 0 to bufferSize

        // Where the cursor is kept: the buffer's own, or a processing loop's copy on its
        // stack while the loop runs (see DebugTrack), which the compiler can keep in a
        // register because nothing else may point at it.
        signal** cursorAt = nullptr;

        // Every sample from this one on is 0: a session clears only what was streamed into.
        int written = 0;

        signal*& cursor() { return cursorAt != nullptr ? *cursorAt : samples.ptr; }
        // At or past the end: a loop steps the cursor without a check (see DebugTrack).
        bool finished() { return cursor() >= samples.end; }
    };

    /** The calling thread's debug buffer, created by its first session (with debug support). */
    static inline ThreadObjects<Buffer> buffers;
    static inline THREAD_LOCAL PerThread<Buffer> buffer { buffers };

    Console console;

    //==============================================================================
    /** Formats into a per-thread buffer of 1,024 characters (longer output is cut) and
        appends that to the console, only while it holds fewer than 10,000 characters. */
    __attribute__ ((format (printf, 2, 3))) void print (const char* format, ...)
    {
        va_list arguments;
        va_start (arguments, format);
        printBelow (printLimit, false, format, arguments);
        va_end (arguments);
    }

    /** As print(), only while the console holds fewer than 1,024 characters, and not when
        the text equals the one this thread appended last. */
    __attribute__ ((format (printf, 2, 3))) void printOnce (const char* format, ...)
    {
        va_list arguments;
        va_start (arguments, format);
        printBelow (printOnceLimit, true, format, arguments);
        va_end (arguments);
    }

    bool hasText() const { return console.hasText(); }
    int getText (char* destination) { return console.getText (destination); }

    //==============================================================================
    /** The sample at the cursor of the thread's debug buffer (without debug support, the
        last value streamed into debug on this thread); 0 at the buffer's end. */
    operator signal() const
    {
        if constexpr (ENABLED)
        {
            Buffer* b = buffer.get();
            return b != nullptr && ! b->finished() ? *b->cursor() : signal();
        }
        else
        {
            return passThrough;
        }
    }

    using Input::input;

    /** The input hook: adds `in` to the debug buffer's sample at the cursor and marks the
        buffer active (nothing is added at the buffer's end). */
    void input() override
    {
        if constexpr (ENABLED)
        {
            Buffer& b = *buffer;
            if (! b.finished())
            {
                signal*& at = b.cursor();
                *at += in;

                const int next = static_cast<int> (at - reinterpret_cast<signal*> (b.samples.data())) + 1;
                if (next > b.written)
                    b.written = next;
            }
            b.active = true;
        }
        else
        {
            passThrough = in;
        }
    }

    /** Advances the cursor of the thread's debug buffer by one sample, stopping at its end;
        the processing loops call it once per sample. */
    static void advance()
    {
        if constexpr (ENABLED)
            if (Buffer* b = buffer.get(); b != nullptr && ! b->finished())
                ++b->cursor();
    }

    /** A reported debug sample count limited to what a debug buffer holds (0 to 16,384):
        the reader of another module's debug audio clamps the count with it. */
    static int samplesIn (int count) { return count < 0 ? 0 : count < bufferSize ? count : bufferSize; }

    //==============================================================================
    /** The debug audio of one process call on the calling thread. */
    struct Session
    {
        /** Opens a session of size samples: unless the last session was for notes (whose
            audio adds up), the first size samples (at most 16,384) are cleared; the content
            becomes the given one and the cursor rewinds. The destination is not used. */
        Session (float* destination, int size, Content content)
        {
            (void) destination;
            if constexpr (ENABLED)
            {
                // The thread's buffer is looked up once: it stays the same for the thread's
                // life, and in a module each lookup of a thread_local may be a call.
                opened = &*buffer;
                Buffer& b = *opened;
                const int n = samplesIn (size);
                if (b.content != Notes && b.written > 0)
                {
                    b.samples.clear (std::min (n, b.written));
                    if (b.written <= n)
                        b.written = 0;
                }
                b.content = content;
                b.used = n;
                b.samples.rewind();

                // A session opens outside every processing loop, so no loop's cursor can be
                // live: one still named here belongs to a call that was left mid-block (a
                // host's recovery from a fault) and its stack is gone.
                b.cursorAt = nullptr;
            }
            else
            {
                (void) size;
                (void) content;
            }
        }

        /** True when something was streamed into debug since the audio was last taken. */
        bool hasAudio() const
        {
            if constexpr (ENABLED)
                return opened->active;
            else
                return false;
        }

        /** The buffer's samples, marking them taken; null when there is no new audio. */
        const float* getAudio()
        {
            if constexpr (ENABLED)
            {
                if (! hasAudio())
                    return nullptr;

                opened->active = false;
                return opened->samples.data();
            }
            else
            {
                return nullptr;
            }
        }

        /** The calling thread's buffer, looked up when the session opened (null without
            debug support). */
        Buffer* openedBuffer() const { return opened; }

    private:
        Buffer* opened = nullptr; // the calling thread's buffer, with debug support
    };

    //==============================================================================
    /** The duration in nanoseconds of one call of function with the arguments. */
    template <class F, class... A, std::enable_if_t<std::is_invocable_v<F&, A&...>, int> = 0>
    static double profile (F&& function, A&&... arguments)
    {
        const auto start = std::chrono::high_resolution_clock::now();
        function (arguments...);
        const auto end = std::chrono::high_resolution_clock::now();
        return std::chrono::duration<double, std::nano> (end - start).count();
    }

    /** The sum of times such durations, divided by 1,000,000 (the total in milliseconds). */
    template <class F, class... A, std::enable_if_t<std::is_invocable_v<F&, A&...>, int> = 0>
    static double profile (int times, F&& function, A&&... arguments)
    {
        double sum = 0;
        for (int i = 0; i < times; ++i)
            sum += profile (function, arguments...);
        return sum / 1000000;
    }

private:
    static inline THREAD_LOCAL char printBuffer[printBufferSize] {};
    static inline THREAD_LOCAL signal passThrough {};

    void printBelow (int limit, bool once, const char* format, va_list arguments)
    {
        // The pending length is checked before formatting too, so that a sound printing on
        // every sample into a full console costs next to nothing.
        if (! ENABLED || console.size() >= limit)
            return;

        if (std::vsnprintf (printBuffer, sizeof (printBuffer), format, arguments) < 0)
            return;

        if (! once || Console::last != printBuffer)
            console.appendWhileShorterThan (limit, printBuffer);
    }
};

static_assert (std::is_trivially_destructible_v<PerThread<DebugOutput<true>::Buffer>>,
               "the per-thread debug buffer handle must not register a destructor");
} // namespace internal

using Debug = internal::DebugOutput<HAS_VEMRA_DEBUG != 0>;

/** The debug object of this module (one per translation unit; a mini-plugin is one). */
[[maybe_unused]] static Debug debug;
} // namespace vemra

/** Prints the call's text and its mean duration over 1,000 calls in nanoseconds. */
#define PROFILE(function, ...)                                         \
 vemra::debug.print ("%-16s = %fns\n", #function "(" #__VA_ARGS__ ")", \
                     vemra::Debug::profile (1000, function, ##__VA_ARGS__) * 1000.0)

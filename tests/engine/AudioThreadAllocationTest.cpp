// Counts heap allocations made by the block path. This test program replaces the global
// allocation functions; they count only on a thread whose counting flag is set, so every
// other test of the program is unaffected.
#include "BlockPathFixture.h"
#include "UserWithMyEffect.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

// glibc's own allocator entry points; the replacements below forward to these, not to malloc, so a
// replaced function never calls itself.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
// Set only by CountedScope on the calling thread, so allocations made on other threads, such as a
// message thread, never reach the count.
thread_local bool counting = false; // trivially destructible: safe inside malloc
// Atomic because the replaced functions can run on any thread at once; each test sets it to zero
// just before its counted section.
std::atomic<int> allocations { 0 };

void noteAllocation()
{
    if (counting)
        ++allocations;
}

// The throwing forms of operator new use this: a zero-byte request asks for one byte so a unique
// non-null pointer comes back, and a failed request throws bad_alloc.
void* allocate (std::size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Counting runs from construction to the end of the enclosing block; the tests open one per
// processBlock call so loop and buffer setup stay uncounted.
struct CountedScope
{
    CountedScope() { counting = true; }
    ~CountedScope() { counting = false; }
};
} // namespace

// Each call to malloc, calloc or realloc counts as one allocation whatever its size, then forwards
// to glibc.
extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}
extern "C" void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}
// Neither free nor any form of delete is counted; only acquisitions are.
extern "C" void free (void* p) { __libc_free (p); }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }

TEST (AudioThreadAllocation, theBlockPathAllocatesNothingInAnyModeOrRecorderState)
{
    for (int mode : { (int) PluginAudioProcessor::modeEffect, (int) PluginAudioProcessor::modeSound })
    {
        SCOPED_TRACE (mode);
        TestSupport::TemporaryFolder folder;
        BlockPathFixture f;
        f.processor.setMode (mode);
        // Prepared for 512 frames, while the blocks below range from 1 up to 8192, so sizes beyond
        // the prepared size are covered too.
        f.prepare (8000.0, 512);
        f.openEditor();
        f.processor.transportPlaying = true;
        f.processor.liveInput = false;
        f.processor.getAnalysisRing().enabled = true;
        f.host->printEachBlock = "a line the mini-plugin prints on every block\n";
        f.host->plotEachBlock = true;
        f.processor.startRecording (juce::File ((folder.path() / "take.wav").string()));

        // The buffers are built here, outside any counted scope, so only processBlock itself is
        // counted.
        std::vector<juce::AudioBuffer<float>> blocks;
        for (int size : { 1, 64, 512, 513, 1500, 8192, 3 })
            blocks.push_back (BlockPathFixture::signal (0, size));
        juce::MidiBuffer midi;

        // Reset after setup so that preparing, opening the editor and starting the recording are
        // not counted.
        allocations = 0;
        for (int round = 0; round < 3; ++round)
        {
            // The impulse is requested only in the second of three rounds, so rounds before and
            // after it are counted as well.
            if (round == 1)
                f.processor.requestImpulse();

            for (auto& block : blocks)
            {
                const CountedScope scope;
                f.processor.processBlock (block, midi);
            }
        }

        EXPECT_EQ (allocations.load(), 0);
        // These two checks show that the block path really reached the host and the console queue,
        // so a zero count does not come from blocks that did nothing.
        EXPECT_GT (f.host->processCalls.load(), 0);
        EXPECT_GT (f.processor.getConsoleQueue().getNumPending(), 0);
        f.processor.stopRecording();
    }
}

TEST (AudioThreadAllocation, theBlockPathAroundARealEffectAllocatesNothing)
{
    UserWithMyEffect user;
    ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
    // The user object comes first so that the mini-plugin is already built when this processor's
    // host loads the default one.
    BlockPathFixture f { BlockPathFixture::RealHost {} };
    ASSERT_TRUE (f.processor.getPlugin()->isLoaded());
    f.prepare (48000.0, 512);
    f.openEditor();
    f.processor.getAnalysisRing().enabled = true;

    std::vector<juce::AudioBuffer<float>> blocks;
    for (int size : { 1, 64, 512, 513, 1500, 8192, 3 })
        blocks.push_back (BlockPathFixture::signal (0, size));
    juce::MidiBuffer midi;

    // The mini-plugin's first print on a thread makes glibc allocate that module's
    // thread-local block (the console's last-appended text); a host's audio thread pays
    // that once, in the mini-plugin, so one block runs before counting starts.
    auto first = BlockPathFixture::signal (0, 64);
    f.processor.processBlock (first, midi);

    allocations = 0;
    for (int round = 0; round < 3; ++round)
        for (auto& block : blocks)
        {
            const CountedScope scope;
            f.processor.processBlock (block, midi);
        }

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_GT (f.processor.getConsoleQueue().getNumPending(), 0) << "the mini-plugin's text arrived";
}

// new counts twice, once for the vector object and once for its 1000 ints, and malloc counts once;
// delete and free count nothing, giving 3.
TEST (AudioThreadAllocation, theCounterSeesAnAllocationInsideTheScope)
{
    allocations = 0;
    {
        const CountedScope scope;
        auto* p = new std::vector<int> (1000);
        delete p;
        void* q = std::malloc (10);
        std::free (q);
    }
    EXPECT_EQ (allocations.load(), 3);
}

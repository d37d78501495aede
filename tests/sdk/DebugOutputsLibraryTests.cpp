// A real mini-plugin, built by clang++-14 into a shared object with debug support, draws,
// prints and taps debug audio; this program loads it and reads those outputs the way the
// plug-in does after a block: the graph through ForeignGraph, the console drained with
// getText under this module's console lock, the debug audio with its count clamped. The
// per-thread state of the library must not keep the shared object loaded.
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <vemra.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ProcessFunction = int (*) (float*, int, float);
using DataFunction = int (*) (const float**, int*, void**, void**);
using HasGraphFunction = int (*)();

// Builds the DebugOutputs fixture once for the whole suite. Each test then opens its own handle to
// the shared object, so one test's dlclose cannot affect another's load state.
class DebugOutputsLibraryTest : public testing::Test
{
protected:
    // The library path is assigned before the build runs. A failed build therefore still leaves a
    // path, just to a missing file, and each test then fails at isComplete with dlerror's message.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TestSupport::TemporaryFolder> ("vemra-debug-outputs");
        library = folder->path() / "DebugOutputs.so";

        TestSupport::SoundBuild build;
        build.sources = { TestSupport::sourceFolder() / "tests" / "sdk" / "fixtures" / "DebugOutputs.cpp" };
        build.extraFlags = { "-Werror" };
        build.output = library;
        const auto result = TestSupport::buildSound (build);
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    static void TearDownTestSuite() { folder.reset(); }

    // Member initialisers run in declaration order, so the handle exists before any dlsym lookup,
    // and a failed dlopen leaves all three pointers null. RTLD_LOCAL keeps the module's symbols
    // out of the global scope. Module has no destructor, so the tests close the handle explicitly.
    struct Module
    {
        void* handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ProcessFunction process = handle != nullptr ? (ProcessFunction) dlsym (handle, "debugOutputsProcess") : nullptr;
        DataFunction data = handle != nullptr ? (DataFunction) dlsym (handle, "debugOutputsData") : nullptr;
        HasGraphFunction hasGraph = handle != nullptr ? (HasGraphFunction) dlsym (handle, "debugOutputsHasGraph")
                                                      : nullptr;

        bool isComplete() const { return process != nullptr && data != nullptr && hasGraph != nullptr; }
    };

    // RTLD_NOLOAD returns a handle only if the object is already mapped and never loads it. The
    // extra reference it takes is dropped again right away, so the check leaves the load count as
    // it found it.
    static bool isLoaded()
    {
        void* handle = dlopen (library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return false;
        dlclose (handle);
        return true;
    }

    static inline std::unique_ptr<TestSupport::TemporaryFolder> folder;
    static inline std::filesystem::path library;
};

/** What the plug-in takes from a mini-plugin after one block. */
struct Delivered
{
    // Kept on the heap because the graph record is 2,822,680 bytes.
    std::unique_ptr<vemra::Graph> graph = std::make_unique<vemra::Graph>();
    bool graphShown = false;
    bool graphLeftClean = false;
    std::string text;
    bool consoleLeftEmpty = false;
    std::vector<float> audio;
};

// Calls data once to receive all four outputs. A null pointer skips that output and leaves its
// defaults: an empty graph, false flags, empty text and no audio.
Delivered deliver (const DataFunction data, int frames)
{
    const float* audio = nullptr;
    int size = 0;
    void* graph = nullptr;
    void* console = nullptr;
    data (&audio, &size, &graph, &console);

    Delivered delivered;
    if (graph != nullptr)
    {
        vemra::ForeignGraph foreign (graph);
        // The graph is copied only when it is both active and dirty. Dirty is then cleared in
        // every case, so the next block reports only new drawing, and graphLeftClean confirms the
        // clear took hold.
        if (foreign.isActive() && foreign.isDirty())
        {
            foreign.copyTo (*delivered.graph);
            delivered.graphShown = true;
        }
        foreign.setDirty (false);
        delivered.graphLeftClean = ! foreign.isDirty();
    }

    if (console != nullptr)
    {
        auto& foreign = *static_cast<vemra::Console*> (console);
        if (foreign.hasText())
        {
            // Room for a full console plus a terminator. getText's return value is used as the
            // length, so the terminator never reaches the string.
            std::vector<char> text (vemra::Console::capacity + 1);
            const int n = foreign.getText (text.data());
            delivered.text.assign (text.data(), (std::size_t) n);
        }
        delivered.consoleLeftEmpty = ! foreign.hasText();
    }

    if (audio != nullptr)
    {
        // The count is bounded by both the block length and the count that samplesIn derives from
        // the reported size. For a 20,000-frame block the test expects 16,384.
        const int n = std::min (frames, vemra::Debug::samplesIn (size));
        delivered.audio.assign (audio, audio + n);
    }
    return delivered;
}

TEST_F (DebugOutputsLibraryTest, ThePlugInReadsTheGraphConsoleAndDebugAudioOfABlock)
{
    Module module;
    ASSERT_TRUE (module.isComplete()) << dlerror();

    // The module is used only from this thread, which is joined before the handle is closed.
    std::thread ([&module] {
        EXPECT_EQ (module.hasGraph(), 0) << "no graph before the sound draws";

        std::vector<float> out (512);
        EXPECT_EQ (module.process (out.data(), 512, 2.0f), 1);
        const auto first = deliver (module.data, 512);

        ASSERT_TRUE (first.graphShown);
        EXPECT_TRUE (first.graphLeftClean);
        const auto& graph = *first.graph;
        EXPECT_EQ (graph.getAxes().x.min, 0.0);
        EXPECT_EQ (graph.getAxes().x.max, 1.0);
        EXPECT_EQ (graph.data.count, 1u);
        ASSERT_EQ (graph.data.items[0].count, 1025u);
        EXPECT_DOUBLE_EQ (graph.data.items[0].items[1024].y, 2.0);
        ASSERT_EQ (graph.data.items[1].count, 512u);
        EXPECT_EQ (graph.data.items[1].items[511].x, 511.0);
        EXPECT_FLOAT_EQ ((float) graph.data.items[1].items[511].y, 0.511f);
        EXPECT_NE (graph.data.items[0].function, nullptr);

        EXPECT_EQ (first.text, "block of 512 frames\n");
        EXPECT_TRUE (first.consoleLeftEmpty);

        ASSERT_EQ (first.audio.size(), 512u);
        EXPECT_FLOAT_EQ (first.audio[100], 0.1f);

        std::vector<float> longBlock (20000);
        module.process (longBlock.data(), 20000, 3.0f);
        const auto second = deliver (module.data, 20000);
        EXPECT_EQ (second.audio.size(), 16384u) << "the reported 20,000 samples are clamped to the buffer";
        EXPECT_FLOAT_EQ (second.audio[16383], 16.383f);
        EXPECT_EQ (second.text, "block of 20000 frames\n") << "the first block's text was drained";
        EXPECT_DOUBLE_EQ (second.graph->data.items[0].items[1024].y, 3.0) << "new arguments, new points";
        // 20,512 is the 512 points from the first block plus 20,000 from this one, so this series
        // keeps accumulating across deliveries.
        EXPECT_EQ (second.graph->data.items[1].count, 20512u);
    }).join();

    EXPECT_EQ (dlclose (module.handle), 0);
}

// The thread that used the module is still alive, blocked on the condition variable, when the
// handle is closed. The object must unload anyway.
TEST_F (DebugOutputsLibraryTest, UnloadsWhileAThreadThatUsedItIsStillRunning)
{
    Module module;
    ASSERT_TRUE (module.isComplete()) << dlerror();

    std::mutex lock;
    std::condition_variable changed;
    bool processed = false, unloaded = false;

    std::thread user ([&] {
        std::vector<float> out (64);
        module.process (out.data(), 64, 1.0f);
        deliver (module.data, 64);

        std::unique_lock<std::mutex> hold (lock);
        processed = true;
        changed.notify_all();
        // Keeps the user thread running until the main thread has closed the module and checked
        // isLoaded.
        changed.wait (hold, [&] { return unloaded; });
    });

    {
        std::unique_lock<std::mutex> hold (lock);
        ASSERT_TRUE (changed.wait_for (hold, std::chrono::seconds (60), [&] { return processed; }));
    }

    EXPECT_EQ (dlclose (module.handle), 0);
    EXPECT_FALSE (isLoaded()) << "no per-thread destructor or unique symbol keeps the module loaded";

    {
        // unloaded is set under the lock so the waiting predicate cannot miss it. The notify
        // follows after the lock is released.
        const std::lock_guard<std::mutex> hold (lock);
        unloaded = true;
    }
    changed.notify_all();
    user.join();
}
} // namespace

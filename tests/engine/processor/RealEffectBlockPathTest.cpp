// The block path around the real effect host and a real effect mini-plugin (built by
// clang++-14 and loaded as the default "MyEffect"): what reaches the console, the graph view
// and the analysis ring.
#include "BlockPathFixture.h"
#include "UserWithMyEffect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace
{
class RealEffectBlockPath : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
        f = std::make_unique<BlockPathFixture> (BlockPathFixture::RealHost {});
        ASSERT_NE (f->processor.getPlugin(), nullptr);
        ASSERT_TRUE (f->processor.getPlugin()->isLoaded()) << "MyEffect was not loaded";
        f->prepare (48000.0, 64);
    }

    /** Whether text is left in the mini-plugin's console (drains it into the host's copy). */
    bool miniPluginConsoleHasText()
    {
        vemra::Console* console = nullptr;
        f->processor.getPlugin()->getDebugData (nullptr, nullptr, &console);
        return console != nullptr && console->hasText();
    }

    UserWithMyEffect user;
    std::unique_ptr<BlockPathFixture> f;
};
} // namespace

TEST_F (RealEffectBlockPath, TheMiniPluginsConsoleTextArrivesUntilTenThousandCharactersArePending)
{
    auto& queue = f->processor.getConsoleQueue();
    auto block = BlockPathFixture::signal (0, 64);
    f->process (block);
    EXPECT_EQ (queue.getNumPending(), 0) << "no window: nothing is drained";

    f->openEditor();
    f->process (block);
    EXPECT_EQ (queue.take().toStdString(), std::string ("one block\n") + "one block\n")
        << "what waited in the mini-plugin arrives with the block's own line";

    // Each block prints 10 characters: the queue takes 1,000 blocks' worth, then refuses.
    for (int i = 0; i < 1100; ++i)
    {
        f->process (block);
        ASSERT_FALSE (miniPluginConsoleHasText()) << "drained after every block, block " << i;
    }
    EXPECT_EQ (queue.getNumPending(), 10000);

    EXPECT_EQ (queue.take().length(), 10000);
    f->process (block);
    EXPECT_EQ (queue.getNumPending(), 10) << "printing arrives again once the console took the text";
}

TEST_F (RealEffectBlockPath, TheGraphIsCopiedIntoTheWindowWhenItChanged)
{
    auto& editor = f->openEditor();
    auto block = BlockPathFixture::signal (0, 64);

    for (int i = 0; i < 3; ++i)
    {
        f->process (block);
        EXPECT_TRUE (editor.takeGraph()) << "block " << i;
    }

    EXPECT_EQ (editor.copy->data.items[0].count, 3u);
    EXPECT_EQ (editor.copy->data.items[0].items[2].y, 1.0);
}

// The effect adds a point in every block; however many blocks pass between two pick-ups,
// one copy is made for each, at the first block after the take, holding the newest graph.
TEST_F (RealEffectBlockPath, ASoundThatRedrawsEveryBlockIsCopiedOncePerPickUp)
{
    auto& editor = f->openEditor();
    auto& mailbox = f->processor.getGraphMailbox();
    auto block = BlockPathFixture::signal (0, 64);
    int blocks = 0;

    for (int between : { 1, 3, 10, 2, 750 })
    {
        SCOPED_TRACE (between);
        const int firstBlockAfterTheTake = blocks + 1;
        for (int i = 0; i < between; ++i, ++blocks)
            f->process (block);

        EXPECT_EQ (mailbox.getPostCount(), (std::uint64_t) editor.graphsTaken + 1);
        ASSERT_TRUE (editor.takeGraph());
        EXPECT_EQ (editor.copy->data.items[0].count, (std::uint32_t) firstBlockAfterTheTake);
    }
}

TEST_F (RealEffectBlockPath, TheAnalysisRingHoldsThePlayedOutputAndTheMiniPluginsDebugTrack)
{
    auto& ring = f->processor.getAnalysisRing();
    ring.enabled = true;
    auto block = BlockPathFixture::signal (0, 100);
    const auto input = block;
    f->process (block);

    ASSERT_EQ (ring.writeIndex.load(), 100u);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ (ring.records[i].mono, (block.getSample (0, i) + block.getSample (1, i)) * 0.5f) << i;
        ASSERT_TRUE (ring.records[i].hasDebug);
        ASSERT_EQ (ring.records[i].debug, input.getSample (0, i)) << i;
    }
}

// MyEffect draws points of value 1, Other (the same effect) points of value 2. The window has
// not taken MyEffect's graph when Other takes over, or when MyEffect is unloaded: the window
// must never get it. A load that no block takes makes the exchange itself; one made while a
// thread plays blocks back to back is taken over by a block. A load that fails leaves
// MyEffect playing, and its graph for the window.
TEST (RealEffectBlockPathExchange, TheOldSoundsUntakenGraphIsGoneAfterANewLoadOrAnUnloadAndStaysAfterALoadThatFails)
{
    enum class Change
    {
        unload,
        failedLoad,
        loadWhileNothingPlays,
        loadWhileBlocksPlay
    };
    const std::pair<const char*, Change> cases[] = { { "an unload", Change::unload },
                                                     { "a load that fails", Change::failedLoad },
                                                     { "a load while nothing plays", Change::loadWhileNothingPlays },
                                                     { "a load while blocks play", Change::loadWhileBlocksPlay } };

    for (const auto& [what, change] : cases)
    {
        SCOPED_TRACE (what);
        UserWithMyEffect user;
        ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
        TestSupport::SoundBuild other;
        other.sources = { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "BlockPathEffect.cpp" };
        other.extraFlags = { "-DGRAPH_VALUE=2.0" };
        other.output = user.folders.home() / "Documents" / "Vemra Projects" / "build" / "Other.so";
        const auto built = TestSupport::buildSound (other);
        ASSERT_EQ (built.exitCode, 0) << built.output;

        BlockPathFixture f { BlockPathFixture::RealHost {} };
        ASSERT_TRUE (f.processor.getPlugin()->isLoaded());
        // The longest block bounds a load's wait for a block at 170 ms, which a thread that
        // plays back to back meets whatever the machine's load.
        f.prepare (48000.0, 4096);
        auto& editor = f.openEditor();
        auto& mailbox = f.processor.getGraphMailbox();
        auto block = BlockPathFixture::signal (0, 64);
        f.process (block);
        ASSERT_TRUE (mailbox.hasGraph()) << "MyEffect's graph waits for the window";

        if (change == Change::unload)
        {
            f.processor.unloadPlugin();
            f.process (block);
            EXPECT_FALSE (editor.takeGraph());
            continue;
        }

        if (change == Change::failedLoad)
        {
            EXPECT_FALSE (f.processor.loadPlugin ("Missing", true));
            ASSERT_TRUE (f.processor.getPlugin()->isLoaded());
            EXPECT_TRUE (editor.takeGraph()) << "what still plays keeps its graph";
            continue;
        }

        if (change == Change::loadWhileNothingPlays)
        {
            ASSERT_TRUE (f.processor.loadPlugin ("Other", true));
        }
        else
        {
            std::atomic<bool> loaded { false };
            std::thread audio ([&] {
                auto played = BlockPathFixture::signal (0, 64);
                while (! loaded.load())
                    f.process (played);
            });
            EXPECT_TRUE (f.processor.loadPlugin ("Other", true));
            loaded = true;
            audio.join();
        }

        f.process (block);
        ASSERT_TRUE (editor.takeGraph());
        const auto& series = editor.copy->data.items[0];
        ASSERT_GE (series.count, 1u);
        for (std::uint32_t i = 0; i < series.count; ++i)
            ASSERT_EQ (series.items[i].y, 2.0) << "a point of the old sound's graph, " << i;
    }
}

TEST (RealEffectBlockPathFaults, AStaleDebugPointerHaltsTheMiniPluginWithAReportAndTheAudioGoesOn)
{
    const std::pair<const char*, const char*> cases[] = { { "graph", "-DSTALE_DEBUG=1" },
                                                          { "console", "-DSTALE_DEBUG=2" },
                                                          { "debug track", "-DSTALE_DEBUG=3" } };

    for (const auto& [what, flag] : cases)
    {
        SCOPED_TRACE (what);
        UserWithMyEffect user ({ flag });
        ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
        BlockPathFixture f { BlockPathFixture::RealHost {} };
        ASSERT_TRUE (f.processor.getPlugin()->isLoaded());
        f.prepare (48000.0, 64);
        f.openEditor();
        f.processor.getAnalysisRing().enabled = true;

        testing::internal::CaptureStdout();
        auto block = BlockPathFixture::signal (0, 64);
        f.process (block);
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "") << "the block only records the fault";

        // The status call, as the code panel's timer makes it, prints the report.
        testing::internal::CaptureStdout();
        EXPECT_EQ (f.processor.getPluginStatusCode(), Engine::statusCrashed);
        const auto report = testing::internal::GetCapturedStdout();
        EXPECT_NE (report.find ("Exception 0xc0000005:"), std::string::npos) << report;
        EXPECT_NE (report.find ("Crash in getDebugData() function (MyEffect)"), std::string::npos) << report;

        // Halted: later blocks pass the input through and report nothing more.
        testing::internal::CaptureStdout();
        auto next = BlockPathFixture::signal (0, 64);
        const auto input = next;
        f.process (next);
        f.processor.getPluginStatusCode();
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ (next.getSample (1, 10), input.getSample (1, 10));
    }
}

// How the worker answers a channel's request blocks: a script stands in for the build tool
// (its session record names a real built sound as the live build), and this test is the
// proxy, filling blocks of a channel file of its own and reading the answers.
#include "LiveTargets.h"
#include "StandInSession.h"
#include "live/BelmorTarpo.h"
#include "support/Eventually.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/file.h>

namespace
{
namespace fs = std::filesystem;
using Channel = vemra::Tarpo; // the tool's namespace Tarpo is in sight too
using namespace std::chrono_literals;

juce::File fileOf (const fs::path& path) { return juce::File (juce::String::fromUTF8 (path.c_str())); }

bool waitFor (const std::function<bool()>& condition) { return TestSupport::eventually (condition, 120s); }

void fill (Channel::Block& block, std::uint32_t frames, float rate, std::uint32_t generation);

/** A connected session whose live build (by default) plays its input at the level of its
    one control, and a channel file this test serves as the proxy. */
struct ServedChannel
{
    explicit ServedChannel (const fs::path& build = LiveTargets::throughTarget())
    {
        StandInSession::record (workspace, build,
                                R"({"controls": [{"name": "Level", "type": 1, "min": 0, "max": 1, "initial": 1}]})");
        session = StandInSession::make (folder, workspace, "Through.so");
    }

    bool connect() { return StandInSession::connect (*session); }

    bool openChannel()
    {
        if (! channel.open ((workspace / "instances" / "1-1-0.tarpo").string(), true))
            return false;
        channel.data->hostBeat.store (Channel::tick());
        return true;
    }

    /** Connects, opens the channel and starts live audio: true once the channel runs. */
    bool startServing()
    {
        if (! connect() || ! openChannel())
            return false;
        session->setActive (true);
        return waitFor ([&] { return channel.data->running.load() == 1; });
    }

    /** Requests the first block, of 64 frames at 48 kHz, with the one control at level. */
    bool requestAtLevel (float level)
    {
        auto& block = channel.data->blocks[0];
        fill (block, 64, 48000.0f, channel.data->generation.load());
        block.count = 1;
        block.controls[0] = level;
        return request (block);
    }

    /** Hands the block over as a request and waits for its answer. */
    bool request (Channel::Block& block)
    {
        block.state.store (Channel::stateRequest, std::memory_order_release);
        Channel::Mapping::signal (block);
        return waitFor ([&] { return block.state.load (std::memory_order_acquire) == Channel::stateResponse; });
    }

    TestSupport::TemporaryFolder folder;
    const fs::path workspace = folder.path() / "workspace";
    std::unique_ptr<BelmorTarpo> session;
    Channel::Mapping channel;
};

/** A block of `frames` frames of a ramp (left) and its negative (right), its output filled
    with a value no answer gives. */
void fill (Channel::Block& block, std::uint32_t frames, float rate, std::uint32_t generation)
{
    block.frames = frames;
    block.rate = rate;
    block.generation = generation;
    block.count = 0;
    block.events = 0;
    block.position = 0;
    for (std::uint32_t i = 0; i < Channel::quantum; ++i)
    {
        block.input[0][i] = (float) (i + 1) / 8192.0f;
        block.input[1][i] = -block.input[0][i];
        block.output[0][i] = block.output[1][i] = 7.0f;
    }
}
} // namespace

TEST (LiveBlockService, AValidBlockIsRenderedAndEveryOtherAnsweredWithSilence)
{
    ServedChannel served;
    ASSERT_TRUE (served.connect()) << served.session->getStatusText();
    ASSERT_TRUE (served.openChannel());
    auto& shared = *served.channel.data;
    served.session->setActive (true);
    ASSERT_TRUE (waitFor ([&] { return shared.running.load() == 1; })) << "found, started and running";

    struct Case
    {
        const char* what;
        std::uint32_t frames;
        float rate;
        int generationAhead; // the block's generation against the channel's
        std::uint32_t count, events;
        bool rendered;
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "a valid block", 64, 48000.0f, 0, 0, 0, true },
        { "the most frames, at another rate", Channel::quantum, 44100.0f, 0, 0, 0, true },
        { "an older generation", 64, 48000.0f, -1, 0, 0, false },
        { "a newer generation", 64, 48000.0f, 1, 0, 0, false },
        { "no rate", 64, 0.0f, 0, 0, 0, false },
        { "a negative rate", 64, -48000.0f, 0, 0, 0, false },
        { "a rate that is no number", 64, nan, 0, 0, 0, false },
        { "too many frames", Channel::quantum + 1, 48000.0f, 0, 0, 0, false },
        { "too many controls", 64, 48000.0f, 0, Channel::parameters + 1, 0, false },
        { "too many events", 64, 48000.0f, 0, 0, Channel::eventCapacity + 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& block = shared.blocks[0];
        fill (block, c.frames, c.rate, shared.generation.load() + (std::uint32_t) c.generationAhead);
        block.count = c.count;
        block.events = c.events;
        ASSERT_TRUE (served.request (block));

        const auto cleared = std::min (c.frames, Channel::quantum);
        for (std::uint32_t i = 0; i < cleared; ++i)
            ASSERT_TRUE (block.output[0][i] == (c.rendered ? block.input[0][i] : 0.0f)
                         && block.output[1][i] == (c.rendered ? block.input[1][i] : 0.0f))
                << "frame " << i << ": " << block.output[0][i] << " " << block.output[1][i];
        block.state.store (Channel::stateFree);
    }
    EXPECT_FALSE (served.session->hasFailed()) << served.session->getStatusText();

    // Stopped: the same valid block is answered at once, with silence.
    served.session->setActive (false);
    auto& block = shared.blocks[1];
    fill (block, 64, 48000.0f, shared.generation.load());
    ASSERT_TRUE (served.request (block));
    EXPECT_TRUE (std::all_of (block.output[0], block.output[0] + 64, [] (float x) { return x == 0.0f; }));
}

TEST (LiveBlockService, AFileOfAnotherSizeIsNeverServedAndAChannelWhoseProxyWentIsRetired)
{
    ServedChannel served;
    ASSERT_TRUE (served.connect()) << served.session->getStatusText();
    const auto stray = served.folder.write ("workspace/instances/2-1-0.tarpo", "not a channel");

    // A channel whose proxy has gone: no lock on it, its beat long past.
    ASSERT_TRUE (served.openChannel());
    const auto path = served.channel.path;
    served.session->setActive (true);
    ASSERT_TRUE (waitFor ([&] { return served.channel.data->running.load() == 1; }));
    ASSERT_TRUE (waitFor ([&] { return served.session->getLiveInstanceNames().contains ("1-1-0.tarpo"); }));
    ::flock (served.channel.file, LOCK_UN);
    served.channel.data->hostBeat.store (Channel::tick() - 60000);

    EXPECT_TRUE (waitFor ([&] { return ! fs::exists (path); })) << "retired and deleted";
    EXPECT_TRUE (waitFor ([&] { return served.session->getLiveInstanceNames().isEmpty(); }));
    EXPECT_TRUE (fs::exists (stray)) << "never opened, never deleted";
    EXPECT_EQ (LiveTargets::contents (stray), "not a channel");
}

TEST (LiveBlockService, ABuildThatCannotBeLoadedLeavesThePreviousOneServing)
{
    ServedChannel served;
    ASSERT_TRUE (served.connect()) << served.session->getStatusText();
    ASSERT_TRUE (served.openChannel());
    auto& shared = *served.channel.data;
    served.session->setActive (true);
    ASSERT_TRUE (waitFor ([&] { return shared.running.load() == 1; }));

    // The next build the tool records is no library at all.
    const auto broken = served.folder.write ("broken.so", "not a library");
    auto record = juce::JSON::parse (fileOf (served.workspace / "session.json"));
    record.getDynamicObject()->setProperty ("editable", fileOf (broken).getFullPathName());
    fileOf (served.workspace / "session.json").replaceWithText (juce::JSON::toString (record));
    const auto generation = shared.generation.load();

    served.session->queueRebuild ("-O2");
    ASSERT_TRUE (waitFor ([&] { return served.session->hasFailed(); }));
    EXPECT_EQ (served.session->getStatusText(), "Could not load live build; retaining previous implementation.");
    EXPECT_TRUE (served.session->isBuildLoaded());
    EXPECT_EQ (shared.running.load(), 1u);
    EXPECT_EQ (shared.generation.load(), generation) << "nothing swapped";

    auto& block = shared.blocks[2];
    fill (block, 64, 48000.0f, shared.generation.load());
    ASSERT_TRUE (served.request (block));
    EXPECT_TRUE (std::equal (block.output[0], block.output[0] + 64, block.input[0])) << "the previous build plays";
}

TEST (LiveBlockService, ASoundThatThrowsIsSilencedAndTheUserLearnsWhy)
{
    ServedChannel served (LiveTargets::throwingTarget());
    ASSERT_TRUE (served.startServing()) << served.session->getStatusText();
    auto& shared = *served.channel.data;
    auto& block = shared.blocks[0];

    ASSERT_TRUE (served.requestAtLevel (1.0f));
    ASSERT_TRUE (std::equal (block.output[0], block.output[0] + 64, block.input[0])) << "plays while it may";
    EXPECT_FALSE (served.session->hasFailed());

    // The library's export catches the throw and returns non-zero.
    ASSERT_TRUE (served.requestAtLevel (0.25f));
    EXPECT_TRUE (std::all_of (block.output[0], block.output[0] + 64, [] (float x) { return x == 0.0f; }));
    EXPECT_EQ (shared.running.load(), 0u) << "silenced";
    EXPECT_TRUE (served.session->hasFailed());
    EXPECT_EQ (served.session->getStatusText(), "Live DSP exception. The instance has been silenced.");
}

TEST (LiveBlockService, ASoundThatFaultsIsSilencedAndTheWorkerServesOnOnceStarted)
{
    ServedChannel served (LiveTargets::faultingTarget());
    ASSERT_TRUE (served.startServing()) << served.session->getStatusText();
    auto& shared = *served.channel.data;
    auto& block = shared.blocks[0];

    // The write through a null pointer is caught by the crash guard; this process lives on.
    ASSERT_TRUE (served.requestAtLevel (0.25f));
    EXPECT_TRUE (std::all_of (block.output[0], block.output[0] + 64, [] (float x) { return x == 0.0f; }));
    EXPECT_EQ (shared.running.load(), 0u) << "silenced";
    EXPECT_TRUE (served.session->hasFailed());
    EXPECT_EQ (served.session->getStatusText(), "Live DSP exception. The instance has been silenced.");

    served.session->setActive (false);
    served.session->setActive (true);
    ASSERT_TRUE (waitFor ([&] { return shared.running.load() == 1; }));
    ASSERT_TRUE (served.requestAtLevel (1.0f));
    EXPECT_TRUE (std::equal (block.output[0], block.output[0] + 64, block.input[0])) << "served again";
}

TEST (LiveBlockService, AnInstancesFolderThatCannotBeReadEndsNeitherTheWorkerNorTheHost)
{
    ServedChannel served;
    ASSERT_TRUE (served.connect()) << served.session->getStatusText();
    ASSERT_TRUE (served.openChannel());
    auto& shared = *served.channel.data;
    served.session->setActive (true);
    ASSERT_TRUE (waitFor ([&] { return served.session->getLiveInstanceNames().contains ("1-1-0.tarpo"); }));

    // The folder becomes a link to itself: every look at its files fails with ELOOP, which
    // reaches even a root test the way EACCES or EIO reaches the user. The proxy keeps its
    // channel open and locked, its beat never given.
    const auto instances = served.workspace / "instances";
    const auto moved = served.workspace / "instances-moved";
    fs::rename (instances, moved);
    fs::create_directory_symlink ("instances", instances);
    shared.hostBeat.store (0);

    // A scan that survived publishes the list without the silent proxy.
    EXPECT_TRUE (waitFor ([&] { return served.session->getLiveInstanceNames().isEmpty(); }));

    fs::remove (instances);
    fs::rename (moved, instances);
    shared.hostBeat.store (Channel::tick());
    auto& block = shared.blocks[1];
    fill (block, 64, 48000.0f, shared.generation.load());
    ASSERT_TRUE (served.request (block));
    EXPECT_TRUE (std::equal (block.output[0], block.output[0] + 64, block.input[0])) << "still served";
    EXPECT_FALSE (served.session->hasFailed()) << served.session->getStatusText();
}

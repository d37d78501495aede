// Live builds that fault outside their processing: as they make their DSP instance, as they
// give it up (a rebuild swaps it out, Unload, the host changes its rate), and as the worker
// reads a control back. A script stands in for the build tool (its session record names the
// live build), and this test is the proxy of two instances, filling blocks of their channel
// files.
#include "LiveTargets.h"
#include "StandInSession.h"
#include "live/BelmorTarpo.h"
#include "support/Eventually.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
namespace fs = std::filesystem;
using Channel = vemra::Tarpo; // the tool's namespace Tarpo is in sight too
using namespace std::chrono_literals;

const char* const silencedText = "Live DSP exception. The instance has been silenced.";
const char* const notCreatedText =
    "Could not create live DSP instance. Build/Load a working implementation before restarting.";

bool waitFor (const std::function<bool()>& condition) { return TestSupport::eventually (condition, 120s); }

TestSupport::TemporaryFolder& buildsFolder()
{
    static TestSupport::TemporaryFolder folder ("live-faulting-builds");
    return folder;
}

/** The file the build made with the macro (empty: the good one) writes every call it gets
    with a handle that already faulted to. */
fs::path witnessOf (const std::string& macro) { return buildsFolder().path() / (macro + ".calls"); }

/** FaultingSound.cpp built by clang++-14 with the macro, once per process. */
fs::path buildOf (const std::string& macro)
{
    static std::map<std::string, fs::path> built;
    if (const auto found = built.find (macro); found != built.end())
        return found->second;

    TestSupport::SoundBuild build;
    build.sources = { TestSupport::sourceFolder() / "tests" / "live" / "fixtures" / "FaultingSound.cpp" };
    build.output = buildsFolder().path() / ((macro.empty() ? std::string ("Good") : macro) + ".so");
    build.extraFlags = { "-O1", "-DWITNESS=\"" + witnessOf (macro).string() + "\"" };
    if (! macro.empty())
        build.extraFlags.push_back ("-D" + macro);
    const auto result = TestSupport::buildSound (build);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return built[macro] = build.output;
}

/** A connected, started session whose live build is the one given, and two channel files
    this test serves as the proxy. */
struct FaultingSession
{
    explicit FaultingSession (const fs::path& build)
    {
        record (build);
        session = StandInSession::make (folder, workspace, "Faulting.so");
    }

    /** Names the build as the live one in the session record, as the tool does. */
    void record (const fs::path& build) { StandInSession::record (workspace, build); }

    bool startServing()
    {
        if (! StandInSession::connect (*session))
            return false;
        for (auto* channel : { &first, &second })
        {
            const auto name = channel == &first ? "1-1-0.tarpo" : "2-1-0.tarpo";
            if (! channel->open ((workspace / "instances" / name).string(), true))
                return false;
            channel->data->hostBeat.store (Channel::tick());
        }
        session->setActive (true);
        return waitFor ([&] { return first.data->running.load() == 1 && second.data->running.load() == 1; });
    }

    /** Requests a block of 64 frames at the rate with the one control at level and waits for
        the answer: true when it played its input at that level. */
    bool playsAt (Channel::Mapping& channel, float level, float rate = 48000.0f)
    {
        auto& block = channel.data->blocks[0];
        block.frames = 64;
        block.rate = rate;
        block.generation = channel.data->generation.load();
        block.count = 1;
        block.events = 0;
        block.position = 0;
        block.controls[0] = level;
        for (std::uint32_t i = 0; i < 64; ++i)
        {
            block.input[0][i] = (float) (i + 1) / 64.0f;
            block.input[1][i] = -block.input[0][i];
            block.output[0][i] = block.output[1][i] = 7.0f;
        }
        block.state.store (Channel::stateRequest, std::memory_order_release);
        Channel::Mapping::signal (block);
        const bool answered = waitFor (
            [&] { return block.state.load (std::memory_order_acquire) == Channel::stateResponse; });
        EXPECT_TRUE (answered) << "the worker answers even a build that faulted";

        bool played = answered;
        for (std::uint32_t i = 0; i < 64; ++i)
            played = played && block.output[0][i] == block.input[0][i] * level
                && block.output[1][i] == block.input[1][i] * level;
        block.state.store (Channel::stateFree);
        return played;
    }

    /** The tool's next rebuild records the build; queued as a saved edit queues it. */
    void rebuildAs (const fs::path& build)
    {
        record (build);
        session->queueRebuild ("-O2");
    }

    TestSupport::TemporaryFolder folder { "live-faulting-session" };
    const fs::path workspace = folder.path() / "workspace";
    std::unique_ptr<BelmorTarpo> session;
    Channel::Mapping first, second;
};

enum class Trigger
{
    firstBlock,  // the first block makes the DSP instance
    secondBlock, // the first block plays at a full level, the second asks for a quiet one
    rebuild,     // the first block plays, then a rebuild swaps the instance out
    rateChange,  // the first block plays, the second comes at another rate
    unload       // the first block plays, then Unload
};

struct Fault
{
    const char* what;
    const char* macro;
    Trigger trigger;
    const char* text;
};
} // namespace

// A fault inside the build is caught by the crash guard: this process is the host, and it
// lives on through every case.
TEST (LiveFaultingBuilds, AFaultSilencesOnlyItsInstanceNeverCallsItsHandleAgainAndAGoodBuildServesNext)
{
    const Fault faults[] = {
        { "a create that faults", "FAULT_IN_CREATE", Trigger::firstBlock, silencedText },
        { "a create that returns no instance", "CREATE_NULL", Trigger::firstBlock, notCreatedText },
        { "a control read back after the block that faults", "FAULT_IN_CONTROL_VALUE", Trigger::secondBlock,
          silencedText },
        { "a destroy that faults as a rebuild swaps it out", "FAULT_IN_DESTROY", Trigger::rebuild, silencedText },
        { "a destroy that faults on Unload", "FAULT_IN_DESTROY", Trigger::unload, silencedText },
        { "a destroy that faults as the host's rate changes", "FAULT_IN_DESTROY", Trigger::rateChange, silencedText },
    };
    const auto good = buildOf ({});

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.what);
        fs::remove (witnessOf (fault.macro));
        FaultingSession served (buildOf (fault.macro));
        ASSERT_TRUE (served.startServing()) << served.session->getStatusText();
        auto& faulting = *served.first.data;
        auto& other = *served.second.data;

        switch (fault.trigger)
        {
            case Trigger::firstBlock: EXPECT_FALSE (served.playsAt (served.first, 1.0f)); break;
            case Trigger::secondBlock:
                ASSERT_TRUE (served.playsAt (served.first, 1.0f)) << "plays while it may";
                EXPECT_FALSE (served.playsAt (served.first, 0.25f));
                break;
            case Trigger::rateChange:
                ASSERT_TRUE (served.playsAt (served.first, 1.0f));
                EXPECT_FALSE (served.playsAt (served.first, 1.0f, 44100.0f));
                break;
            case Trigger::rebuild:
                ASSERT_TRUE (served.playsAt (served.first, 1.0f));
                served.rebuildAs (good);
                ASSERT_TRUE (waitFor ([&] { return served.session->hasFailed(); }));
                break;
            case Trigger::unload:
                ASSERT_TRUE (served.playsAt (served.first, 1.0f));
                served.session->loadOrUnload();
                ASSERT_TRUE (waitFor ([&] { return served.session->hasFailed(); }));
                break;
        }

        EXPECT_TRUE (served.session->hasFailed());
        EXPECT_EQ (served.session->getStatusText(), fault.text);
        EXPECT_EQ (faulting.running.load(), 0u) << "silenced";
        if (fault.trigger != Trigger::unload)
        {
            EXPECT_EQ (other.running.load(), 1u) << "the other instance runs on";
        }
        if (fault.trigger == Trigger::rebuild)
        {
            EXPECT_TRUE (served.playsAt (served.second, 1.0f)) << "the other instance is served by the new build";
        }

        // A good build loaded afterwards serves the silenced instance again.
        if (fault.trigger == Trigger::unload)
        {
            served.record (good);
            ASSERT_TRUE (waitFor ([&] { return ! served.session->isBuildLoaded(); }));
            served.session->loadOrUnload();
            ASSERT_TRUE (waitFor ([&] { return served.session->isBuildLoaded(); }));
            served.session->setActive (true);
        }
        else
        {
            served.rebuildAs (good);
        }
        ASSERT_TRUE (waitFor ([&] { return faulting.running.load() == 1; })) << served.session->getStatusText();
        EXPECT_TRUE (served.playsAt (served.first, 1.0f));
        EXPECT_TRUE (served.playsAt (served.second, 0.5f));

        EXPECT_FALSE (fs::exists (witnessOf (fault.macro)))
            << "called with a handle that faulted: " << LiveTargets::contents (witnessOf (fault.macro));
    }
}

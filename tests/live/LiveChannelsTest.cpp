// The worker's channels with real processes on the other side: game stand-ins that make
// channel files (finished or not), play them, are killed or stopped; a worker whose process
// is killed while it renders (a copy of this program running a *Helper suite); and the live
// build loaded and unloaded many times while a channel is served.
#include "LiveTargets.h"
#include "StandInSession.h"
#include "live/BelmorTarpo.h"
#include "platform/ChildProcess.h"
#include "support/Eventually.h"
#include "support/Sanitizers.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Channel = vemra::Tarpo; // the tool's namespace Tarpo is in sight too
using namespace std::chrono_literals;

constexpr const char* workspaceVariable = "VEMRA_LIVE_CHANNELS_WORKSPACE";

bool waitFor (const std::function<bool()>& condition) { return TestSupport::eventually (condition, 120s); }

/** What the build tool leaves in a workspace of an installed session whose live build is
    `build`, with one control, Level. */
void recordSession (const fs::path& workspace, const fs::path& build) { StandInSession::record (workspace, build); }

/** A session serving the workspace as recorded there; a script that does nothing stands in
    for the build tool. */
struct ServedWorkspace
{
    explicit ServedWorkspace (const fs::path& workspace)
    {
        session = StandInSession::make (tool, workspace, "Sound.so");
    }

    /** Connects and starts live audio: true once the build is loaded. */
    bool start()
    {
        if (! StandInSession::connect (*session))
            return false;
        session->setActive (true);
        return true;
    }

    bool lists (const fs::path& channel) const
    {
        return session->getLiveInstanceNames().contains (juce::String::fromUTF8 (channel.filename().c_str()));
    }

    TestSupport::TemporaryFolder tool { "live-channels-tool" };
    std::unique_ptr<BelmorTarpo> session;
};

/** A game stand-in started with the arguments, and the channel file it named. */
struct Game
{
    bool start (const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command { GAME_STAND_IN_PROGRAM };
        command.insert (command.end(), arguments.begin(), arguments.end());
        if (! process.startArguments (command, Platform::ChildProcess::wantStdOut))
            return false;
        std::string line;
        for (char c = 0; process.readProcessOutput (&c, 1) == 1 && c != '\n';)
            line += c;
        if (line.rfind ("channel /", 0) != 0)
            return false;
        channel = line.substr (8);
        return true;
    }

    pid_t pid() const { return (pid_t) process.getProcessId(); }

    ~Game() { process.kill(); }

    Platform::ChildProcess process;
    fs::path channel;
};

/** The distinct files (device and inode) this process maps whose name in /proc/self/maps
    contains the text. */
std::size_t mappedFiles (const std::string& text)
{
    std::set<std::string> files;
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
    {
        std::istringstream fields (line);
        std::string range, permissions, offset, device, inode;
        fields >> range >> permissions >> offset >> device >> inode;
        if (line.find (text) != std::string::npos)
            files.insert (device + " " + inode);
    }
    return files.size();
}

std::size_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (std::size_t)::sysconf (_SC_PAGESIZE);
}

/** Fills the block with 64 frames of a ramp at 48 kHz, its output with a value no answer
    gives, and hands it over as a request. */
void request (Channel::Shared& shared, Channel::Block& block)
{
    block.frames = 64;
    block.rate = 48000.0f;
    block.generation = shared.generation.load();
    block.count = 0;
    block.events = 0;
    for (std::uint32_t i = 0; i < 64; ++i)
    {
        block.input[0][i] = (float) (i + 1) / 8192.0f;
        block.input[1][i] = -block.input[0][i];
        block.output[0][i] = block.output[1][i] = 7.0f;
    }
    block.state.store (Channel::stateRequest, std::memory_order_release);
    Channel::Mapping::signal (block);
}

bool answered (const Channel::Block& block)
{
    return waitFor ([&] { return block.state.load (std::memory_order_acquire) == Channel::stateResponse; });
}

bool playsItsInput (const Channel::Block& block)
{
    return std::equal (block.output[0], block.output[0] + 64, block.input[0])
        && std::equal (block.output[1], block.output[1] + 64, block.input[1]);
}

/** Starts a copy of this program serving the workspace (the helper suite), outside any
    shard of this run: a shard's variables would leave the copy no test to run. */
bool startHelper (Platform::ChildProcess& child, const fs::path& workspace)
{
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* name : { "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE" })
        if (const char* value = std::getenv (name))
        {
            kept.emplace_back (name, value);
            ::unsetenv (name);
        }
    ::setenv (workspaceVariable, workspace.c_str(), 1);
    const bool started = child.startArguments (
        { fs::read_symlink ("/proc/self/exe").string(), "--gtest_filter=LiveChannelsHelper.*" }, 0);
    ::unsetenv (workspaceVariable);
    for (const auto& [name, value] : kept)
        ::setenv (name.c_str(), value.c_str(), 1);
    return started;
}

bool isSilent (const Channel::Block& block)
{
    return std::all_of (block.output[0], block.output[0] + 64, [] (float x) { return x == 0.0f; })
        && std::all_of (block.output[1], block.output[1] + 64, [] (float x) { return x == 0.0f; });
}
} // namespace

TEST (LiveChannels, AScanOpensNewChannelsAndDeletesOnlyFilesWithoutMagicWhoseCreatorHasGone)
{
    TestSupport::TemporaryFolder folder ("live-channels");
    const auto workspace = folder.path() / "workspace";
    const auto instances = workspace / "instances";
    recordSession (workspace, LiveTargets::throughTarget());
    ServedWorkspace served (workspace);
    ASSERT_TRUE (served.start()) << served.session->getStatusText();

    // Made while the worker runs. A creator killed while it made its file, one that is still
    // at it, and one killed with its file outside, linked in under its name.
    Game killed, making, outside;
    ASSERT_TRUE (killed.start ({ "unfinished", instances.string() }));
    ASSERT_TRUE (making.start ({ "unfinished", instances.string() }));
    fs::create_directories (folder.path() / "outside");
    ASSERT_TRUE (outside.start ({ "unfinished", (folder.path() / "outside").string() }));
    ASSERT_TRUE (killed.process.kill() && outside.process.kill());
    const auto link = instances / outside.channel.filename();
    fs::create_symlink (outside.channel, link);

    // One byte too long, its magic in place.
    std::string tooLong (Channel::fileBytes + 1, '\0');
    const auto magic = Channel::magicValue;
    std::memcpy (tooLong.data(), &magic, sizeof (magic));
    const auto wrongSize = folder.write ("workspace/instances/1-1-0.tarpo", tooLong);

    Channel::Mapping proxy;
    ASSERT_TRUE (proxy.open ((instances / "1-2-0.tarpo").string(), true));
    proxy.data->hostBeat.store (Channel::tick());

    // Both come from a scan; the next channel comes from a later one. Meanwhile the file of
    // the wrong size must never show among this process's mappings.
    bool wrongSizeMapped = false;
    const auto watching = [&] (bool condition) {
        wrongSizeMapped = wrongSizeMapped || mappedFiles (wrongSize.string()) != 0;
        return condition;
    };
    ASSERT_TRUE (waitFor ([&] { return watching (proxy.data->running.load() == 1 && served.lists (proxy.path)); }))
        << "a new channel is served from the next scan on";
    ASSERT_TRUE (waitFor ([&] { return watching (! fs::exists (killed.channel)); }));
    Channel::Mapping later;
    ASSERT_TRUE (later.open ((instances / "1-3-0.tarpo").string(), true));
    ASSERT_TRUE (waitFor ([&] { return watching (later.data->running.load() == 1); }));

    struct Row
    {
        const char* what;
        fs::path file;
        bool kept;
    };
    const Row rows[] = {
        { "a channel served", proxy.path, true },
        { "a file without magic whose creator was killed", killed.channel, false },
        { "a file without magic whose creator is still making it", making.channel, true },
        { "a link to a file without magic outside, whose creator was killed", link, true },
        { "the file outside the link leads to", outside.channel, true },
        { "a file of the wrong size", wrongSize, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (fs::exists (fs::symlink_status (row.file)), row.kept);
    }
    EXPECT_FALSE (wrongSizeMapped || mappedFiles (wrongSize.string()) != 0)
        << "a file of the wrong size is never mapped";
    EXPECT_EQ (LiveTargets::contents (wrongSize), tooLong);
    EXPECT_TRUE (fs::is_symlink (link));
    EXPECT_FALSE (served.session->hasFailed()) << served.session->getStatusText();
}

TEST (LiveChannels, AKilledGameIsRetiredWithItsQueuedEditsWithinSixSecondsAndAStoppedOneKeptUntilItPlaysAgain)
{
    TestSupport::TemporaryFolder folder ("live-channels");
    const auto workspace = folder.path() / "workspace";
    const auto instances = workspace / "instances";
    recordSession (workspace, LiveTargets::throughTarget());
    ServedWorkspace served (workspace);
    ASSERT_TRUE (served.start()) << served.session->getStatusText();

    Game killed, stopped;
    ASSERT_TRUE (killed.start ({ "channel", instances.string(), "128", "48000" }));
    const auto killedName = juce::String::fromUTF8 (killed.channel.filename().c_str());
    ASSERT_TRUE (waitFor ([&] { return served.session->getSelectedInstance() == killedName; }));

    ASSERT_TRUE (stopped.start ({ "channel", instances.string(), "128", "48000" }));
    ASSERT_TRUE (waitFor ([&] { return served.lists (killed.channel) && served.lists (stopped.channel); }));

    ASSERT_EQ (::kill (stopped.pid(), SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (killed.process.kill());

    // Still selected, it no longer plays: requests for it fill the queue (512 records fit).
    auto& session = *served.session;
    ASSERT_EQ (session.getSelectedInstance(), killedName);
    for (int i = 0; i < 512; ++i)
        session.queueLivePreset (-1);
    ASSERT_TRUE (session.takeNotice().isEmpty());
    session.queueLivePreset (-1);
    ASSERT_FALSE (session.takeNotice().isEmpty()) << "full";

    // The beat rule holds it 5 s; the next scan then finds its lock gone.
    ASSERT_TRUE (waitFor ([&] { return ! fs::exists (killed.channel); }));
    const auto retiredAfter = std::chrono::steady_clock::now() - start;
    EXPECT_LT (retiredAfter, TestSupport::builtWithThreadSanitizer ? 10s : 6s);
    EXPECT_GE (retiredAfter, 4900ms) << "a game whose beat is recent lives, whatever its process";
    EXPECT_TRUE (waitFor ([&] { return ! served.lists (killed.channel); }));

    // The stopped one leaves the live names with its beat, and keeps its instance and file.
    ASSERT_TRUE (waitFor ([&] { return ! served.lists (stopped.channel); }));
    std::this_thread::sleep_for (1s);
    EXPECT_TRUE (fs::exists (stopped.channel));
    EXPECT_FALSE (served.lists (stopped.channel));

    ASSERT_EQ (::kill (stopped.pid(), SIGCONT), 0);
    EXPECT_TRUE (waitFor ([&] { return served.lists (stopped.channel); })) << "listed again once it plays";
    EXPECT_TRUE (fs::exists (stopped.channel));

    // The retired instance's records went with it: the one left, selected now, finds room.
    ASSERT_TRUE (waitFor (
        [&] { return session.getSelectedInstance() == juce::String::fromUTF8 (stopped.channel.filename().c_str()); }));
    session.queueLivePreset (-1);
    EXPECT_TRUE (session.takeNotice().isEmpty());
}

// Run by the test below in a copy of this program: serves the workspace in the variable
// until it is killed.
TEST (LiveChannelsHelper, ServesTheWorkspaceInTheVariableUntilKilled)
{
    const char* workspace = std::getenv (workspaceVariable);
    ASSERT_NE (workspace, nullptr);
    ServedWorkspace served (workspace);
    ASSERT_TRUE (served.start()) << served.session->getStatusText();
    std::printf ("serving\n");
    std::fflush (stdout);
    std::this_thread::sleep_for (10min);
}

TEST (LiveChannels, ABlockAKilledWorkerHadTakenIsAnsweredByTheNextWorkerAndTheProxyPlaysAgain)
{
    TestSupport::TemporaryFolder folder ("live-channels");
    const auto workspace = folder.path() / "workspace";
    recordSession (workspace, LiveTargets::hangingTarget());
    Channel::Mapping proxy;
    ASSERT_TRUE (proxy.open ((workspace / "instances" / "1-1-0.tarpo").string(), true));
    auto& shared = *proxy.data;
    shared.hostBeat.store (Channel::tick());

    // A worker in another process takes the request and never answers: its sound hangs.
    Platform::ChildProcess worker;
    ASSERT_TRUE (startHelper (worker, workspace));
    ASSERT_TRUE (waitFor ([&] { return shared.running.load() == 1; }));
    auto& taken = shared.blocks[0];
    request (shared, taken);
    ASSERT_TRUE (waitFor ([&] { return taken.state.load() == Channel::stateProcessing; }));
    ASSERT_TRUE (worker.kill());
    ASSERT_EQ (taken.state.load(), Channel::stateProcessing) << "left taken by the killed worker";

    // The next worker, with a build that plays its input.
    recordSession (workspace, LiveTargets::throughTarget());
    ServedWorkspace next (workspace);
    ASSERT_TRUE (next.start()) << next.session->getStatusText();
    ASSERT_TRUE (answered (taken)) << "answered when the next worker opened the channel";
    EXPECT_TRUE (isSilent (taken));
    taken.state.store (Channel::stateFree);

    ASSERT_TRUE (waitFor ([&] { return shared.running.load() == 1; }));
    auto& again = shared.blocks[1];
    request (shared, again);
    ASSERT_TRUE (answered (again));
    EXPECT_TRUE (playsItsInput (again)) << "the proxy plays again";
    EXPECT_FALSE (next.session->hasFailed()) << next.session->getStatusText();
}

TEST (LiveChannels, FiftyUnloadAndLoadCyclesLeaveOneLiveBuildMappedAndMemoryFlat)
{
    TestSupport::TemporaryFolder folder ("live-channels");
    const auto workspace = folder.path() / "workspace";
    recordSession (workspace, LiveTargets::throughTarget());
    ServedWorkspace served (workspace);
    ASSERT_TRUE (served.start()) << served.session->getStatusText();
    Channel::Mapping proxy;
    ASSERT_TRUE (proxy.open ((workspace / "instances" / "1-1-0.tarpo").string(), true));
    auto& shared = *proxy.data;
    shared.hostBeat.store (Channel::tick());
    auto& session = *served.session;

    // The build is loaded from a private memory file named after it.
    const auto copies = [] { return mappedFiles ("/memfd:" + LiveTargets::throughTarget().filename().string()); };
    std::size_t warm = 0;
    for (int cycle = 0; cycle < 50; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        session.loadOrUnload();
        ASSERT_TRUE (waitFor ([&] { return ! session.isBuildLoaded(); }));
        ASSERT_EQ (copies(), 0u) << "unloaded";

        session.loadOrUnload();
        ASSERT_TRUE (waitFor ([&] { return session.isBuildLoaded(); }));
        session.setActive (true);
        ASSERT_TRUE (waitFor ([&] { return shared.running.load() == 1; }));
        auto& block = shared.blocks[cycle % Channel::capacity];
        request (shared, block);
        ASSERT_TRUE (answered (block));
        ASSERT_TRUE (playsItsInput (block));
        block.state.store (Channel::stateFree);
        ASSERT_EQ (copies(), 1u);

        if (cycle == 4)
            warm = residentBytes();
    }
    // AddressSanitizer keeps freed memory in quarantine, resident, for a while; its leak
    // check at exit stands in for this one there.
    const auto grown = (std::int64_t) residentBytes() - (std::int64_t) warm;
    if (! TestSupport::builtWithAddressSanitizer)
    {
        EXPECT_LT (grown, 12 << 20) << "bytes gained over 45 cycles after warm-up";
    }
}

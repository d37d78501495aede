// The live channel between real processes: a child copy of this program serves as the
// worker (each request answered with twice its input, its controls plus one and, on the
// second control, the number of events it has seen), against the client in this process
// and against a proxy built by clang++-14 that the game stand-in plays.
#include <vemra/tarpo.h>

#include "AdapterBuilds.h"
#include "ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <miniplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using vemra::Tarpo;
using namespace std::chrono_literals;

/** The worker's loop: takes requests oldest first, answers them and wakes the client;
    waits on the block the client fills next. Ends after the ceiling, or once the proxy
    has gone (its beat back at 0 after a block). */
void serve (const std::string& file, std::chrono::seconds ceiling, const char* eventLog)
{
    std::ofstream events (eventLog != nullptr ? eventLog : "/dev/null");
    Tarpo::Mapping mapping;
    ASSERT_TRUE (mapping.open (file, false)) << file;
    auto& shared = *mapping.data;
    shared.running.store (1);
    std::uint32_t seen = 0, next = 0;
    bool served = false;
    const auto end = std::chrono::steady_clock::now() + ceiling;

    while (std::chrono::steady_clock::now() < end && ! (served && shared.hostBeat.load() == 0))
    {
        shared.serverBeat.store (Tarpo::tick());
        for (;;)
        {
            Tarpo::Block* oldest = nullptr;
            for (auto& block : shared.blocks)
                if (block.state.load (std::memory_order_acquire) == Tarpo::stateRequest
                    && (oldest == nullptr || block.position < oldest->position))
                    oldest = &block;
            if (oldest == nullptr)
                break;

            auto& block = *oldest;
            block.state.store (Tarpo::stateProcessing);
            for (std::uint32_t c = 0; c < 2; ++c)
                for (std::uint32_t i = 0; i < block.frames && i < Tarpo::quantum; ++i)
                    block.output[c][i] = 2.0f * block.input[c][i];
            for (std::uint32_t e = 0; e < block.events && e < Tarpo::eventCapacity; ++e)
                events << block.event[e].index << ' ' << block.event[e].value << ' ' << block.event[e].kind
                       << std::endl;
            seen += block.events;
            for (std::uint32_t i = 0; i < block.count && i < Tarpo::parameters; ++i)
                block.returnedControls[i] = i == 1 ? static_cast<float> (seen) : block.controls[i] + 1.0f;
            block.state.store (Tarpo::stateResponse, std::memory_order_release);
            Tarpo::Mapping::signal (block);
            next = static_cast<std::uint32_t> (&block - shared.blocks + 1) % Tarpo::capacity;
            served = true;
        }
        Tarpo::Mapping::wait (shared.blocks[next], Tarpo::stateFree, 1);
    }
    shared.running.store (0);
}

TEST (TarpoServerChild, AnswersEveryRequestWithTwiceItsInput)
{
    const char* file = std::getenv ("VEMRA_TARPO_SERVE");
    if (file == nullptr)
        GTEST_SKIP() << "runs as the worker of another test";
    serve (file, 120s, std::getenv ("VEMRA_TARPO_EVENTS"));
}

/** The worker, writing each event it takes as a line "<index> <value> <kind>" to eventLog
    when one is given. */
SdkTests::ChildProcess startServer (const std::string& file, const std::string& eventLog = {})
{
    std::vector<std::string> variables { "VEMRA_TARPO_SERVE=" + file };
    if (! eventLog.empty())
        variables.push_back ("VEMRA_TARPO_EVENTS=" + eventLog);
    return SdkTests::ChildProcess::self ("TarpoServerChild.*", variables);
}

/** Waits, with a ceiling, until the condition holds; returns whether it does. */
template <class Condition>
bool eventually (Condition condition, std::chrono::milliseconds ceiling = 30s)
{
    const auto end = std::chrono::steady_clock::now() + ceiling;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (1ms);
    }
    return true;
}

bool answered (const Tarpo::Shared& shared)
{
    for (const auto& block : shared.blocks)
        if (const auto state = block.state.load(); state == Tarpo::stateRequest || state == Tarpo::stateProcessing)
            return false;
    return true;
}

std::string contents (const fs::path& file)
{
    std::ifstream stream (file);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

float ramp (long position) { return static_cast<float> (position % 4096) / 8192.0f; }

TEST (TarpoProcesses, InLockStepBufferedPlaysTwiceTheInputExactlyOneLatencyLater)
{
    TestSupport::TemporaryFolder folder ("tarpo-lockstep");
    Tarpo client (folder.path().string());
    ASSERT_FALSE (client.file().empty());
    auto server = startServer (client.file());
    auto& shared = *client.mapping.data;
    ASSERT_TRUE (eventually ([&] { return shared.running.load() != 0; }));

    MiniPlugin::Parameters controls;
    controls.add()->type = MiniPlugin::Parameter::ROTARY;
    controls.add()->type = MiniPlugin::Parameter::METER;

    constexpr int frames = 64, blocks = 200;
    std::vector<float> left (frames), right (frames);
    long position = 0;
    for (int block = 0; block < blocks; ++block)
    {
        client.event (0, 0.5f);
        for (int i = 0; i < frames; ++i)
        {
            left[static_cast<std::size_t> (i)] = ramp (position + i);
            right[static_cast<std::size_t> (i)] = -ramp (position + i);
        }
        client.process (left.data(), right.data(), frames, 48000.0f, controls);
        for (int i = 0; i < frames; ++i)
        {
            const long source = position + i - 512;
            const float expected = source < 0 ? 0.0f : 2.0f * ramp (source);
            ASSERT_EQ (left[static_cast<std::size_t> (i)], expected) << position + i;
            ASSERT_EQ (right[static_cast<std::size_t> (i)], -expected) << position + i;
        }
        position += frames;
        ASSERT_TRUE (eventually ([&] { return answered (shared); })) << block;
    }
    EXPECT_EQ (shared.latency.load(), 512u);
    EXPECT_EQ (shared.late.load(), 0u);
    EXPECT_EQ (shared.underruns.load(), 512u); // the latency's silence
    // Every event reached the worker; its count came back on the meter only.
    EXPECT_EQ (controls[1].value, static_cast<float> (blocks - 1));
    EXPECT_EQ (controls[0].value, 0.0f);
}

TEST (TarpoProcesses, AKilledWorkerLeavesSilenceAndNoRequestAfterItsLease)
{
    TestSupport::TemporaryFolder folder ("tarpo-killed-worker");
    Tarpo client (folder.path().string());
    auto server = startServer (client.file());
    auto& shared = *client.mapping.data;
    ASSERT_TRUE (eventually ([&] { return shared.running.load() != 0; }));

    MiniPlugin::Parameters controls;
    std::vector<float> left (64, 0.25f), right (64, 0.25f);
    // Until the worker is heard: on a loaded machine an answer can miss its block.
    bool heard = false;
    for (int block = 0; block < 400 && ! heard; ++block)
    {
        std::fill (left.begin(), left.end(), 0.25f);
        client.process (left.data(), right.data(), 64, 48000.0f, controls);
        ASSERT_TRUE (eventually ([&] { return answered (shared); }));
        heard = block >= 20 && left[0] != 0.0f;
    }
    ASSERT_TRUE (heard);

    server.kill();
    const auto lastBeat = shared.serverBeat.load();
    EXPECT_NE (shared.running.load(), 0u); // nobody cleared it: only the lease tells

    // The game's calls keep returning, whatever the worker's state, never waiting long.
    auto longest = 0ns;
    while (static_cast<std::uint32_t> (Tarpo::tick() - lastBeat) < Tarpo::leaseMilliseconds + 100)
    {
        std::fill (left.begin(), left.end(), 0.25f);
        const auto before = std::chrono::steady_clock::now();
        client.process (left.data(), right.data(), 64, 48000.0f, controls);
        longest = std::max (longest, std::chrono::steady_clock::now() - before);
        std::this_thread::sleep_for (5ms);
    }
    EXPECT_LT (longest, 1s);

    // Past the lease: silence, and no block is requested any more, not even one that is free
    // again (as a restarted worker would leave them).
    for (auto& block : shared.blocks)
        block.state.store (Tarpo::stateFree);
    for (int block = 0; block < 50; ++block)
    {
        std::fill (left.begin(), left.end(), 0.25f);
        client.process (left.data(), right.data(), 64, 48000.0f, controls);
        EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; })) << block;
    }
    for (const auto& block : shared.blocks)
        EXPECT_EQ (block.state.load(), Tarpo::stateFree);
}

fs::path instancesFolder()
{
    static const TestSupport::TemporaryFolder folder ("tarpo-instances");
    return folder.path();
}

fs::path proxyLibrary (bool buffered)
{
    return SdkTests::adaptedLibrary ({ "VSound",
                                       "LiveProxy",
                                       { "-DLIVE_INSTANCES=\"" + instancesFolder().string() + "\"",
                                         std::string ("-DVEMRA_TARPO_BUFFERED=") + (buffered ? "1" : "0") } });
}

/** What the game stand-in wrote of a run. */
struct GameOutput
{
    std::string channel;
    std::vector<std::pair<float, float>> frames;
    std::vector<long> microseconds;
    std::uint32_t underruns = 0, late = 0, latency = 0, generation = 0, mode = 2;
    bool done = false;

    explicit GameOutput (const fs::path& file)
    {
        std::ifstream stream (file);
        std::string line;
        while (std::getline (stream, line))
        {
            std::istringstream words (line);
            std::string first;
            words >> first;
            if (first == "channel")
                words >> channel;
            else if (first == "block")
            {
                long block = 0, took = 0;
                words >> block >> took;
                microseconds.push_back (took);
            }
            else if (first == "counters")
                words >> underruns >> late >> latency >> generation >> mode;
            else if (first == "done")
                done = true;
            else
            {
                std::string second;
                words >> second;
                frames.emplace_back (std::strtof (first.c_str(), nullptr), std::strtof (second.c_str(), nullptr));
            }
        }
    }
};

/** True once the file's magic is stored: its creator has it initialised and locked. */
bool isInitialised (const fs::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    std::uint32_t magic = 0;
    stream.read (reinterpret_cast<char*> (&magic), sizeof (magic));
    return stream && magic == Tarpo::magicValue;
}

/** The game's channel file, once it is ready (its name begins with the game's pid). */
fs::path channelFileOf (pid_t game)
{
    fs::path found;
    eventually ([&] {
        for (const auto& entry : fs::directory_iterator (instancesFolder()))
            if (entry.path().filename().string().rfind (std::to_string (game) + "-", 0) == 0
                && isInitialised (entry.path()))
                found = entry.path();
        return ! found.empty();
    });
    return found;
}

struct GameCase
{
    const char* name;
    bool buffered;
    long latency;
};

void PrintTo (const GameCase& c, std::ostream* stream) { *stream << c.name; }

class TarpoGameTest : public testing::TestWithParam<GameCase>
{};

TEST_P (TarpoGameTest, AProxyInTheGamePlaysTwiceItsInputInLockStep)
{
    const auto& c = GetParam();
    const auto proxy = proxyLibrary (c.buffered);
    ASSERT_FALSE (proxy.empty());
    TestSupport::TemporaryFolder folder ("tarpo-game");
    const auto output = folder.path() / "played.txt";

    constexpr int frames = 256, blocks = 120;
    SdkTests::ChildProcess game ({ GAME_STAND_IN_PROGRAM, "play", proxy.string(), instancesFolder().string(),
                                   output.string(), std::to_string (blocks), std::to_string (frames), "48000",
                                   "lockstep", "control:3:0:0.25", "preset:5:0" });
    const auto channel = channelFileOf (game.pid());
    ASSERT_FALSE (channel.empty());
    const auto events = folder.path() / "events.txt";
    auto server = startServer (channel.string(), events.string());
    ASSERT_EQ (game.waitFor (120s), 0);
    // The worker ends once the proxy has gone; the game's control and preset calls reached it.
    EXPECT_EQ (server.waitFor (60s), 0);
    EXPECT_EQ (contents (events), "0 0.25 0\n0 0 1\n");

    const GameOutput played (output);
    ASSERT_TRUE (played.done);
    EXPECT_EQ (played.channel, channel.string());
    ASSERT_EQ (played.frames.size(), static_cast<std::size_t> (frames * blocks));
    long answeredBlocks = 0, silentFrames = 0;
    for (long block = 0; block < blocks; ++block)
    {
        // RequestReply waits at most the block's duration: under load an answer may come too
        // late, and that block is silence. Every block that sounds is exact.
        // (Frame 1: the ramp is never 0 there, whatever the block's position.)
        const auto second = played.frames[static_cast<std::size_t> (block * frames + 1)];
        const bool silent = second.first == 0.0f && block * frames >= c.latency;
        answeredBlocks += silent ? 0 : 1;
        silentFrames += silent ? frames : 0;
        for (long i = 0; i < frames; ++i)
        {
            const long p = block * frames + i, source = p - c.latency;
            const float expected = silent || source < 0 ? 0.0f : 2.0f * ramp (source);
            ASSERT_EQ (played.frames[static_cast<std::size_t> (p)].first, expected) << p;
            ASSERT_EQ (played.frames[static_cast<std::size_t> (p)].second, -expected) << p;
        }
    }
    if (c.buffered)
        EXPECT_EQ (answeredBlocks, blocks);
    else
        EXPECT_GT (answeredBlocks, 0);
    EXPECT_EQ (played.mode, c.buffered ? 1u : 0u);
    EXPECT_EQ (played.latency, c.buffered ? 512u : 0u);
    EXPECT_EQ (played.late, 0u);
    EXPECT_EQ (played.underruns, static_cast<std::uint32_t> (silentFrames + (c.buffered ? c.latency : 0)));
    // The file went with the proxy.
    EXPECT_FALSE (fs::exists (channel));
}

INSTANTIATE_TEST_SUITE_P (Mechanisms, TarpoGameTest,
                          testing::Values (GameCase { "Buffered", true, 512 }, GameCase { "RequestReply", false, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (TarpoProcesses, AKilledGameLeavesItsChannelFileUnlocked)
{
    const auto proxy = proxyLibrary (true);
    ASSERT_FALSE (proxy.empty());
    TestSupport::TemporaryFolder folder ("tarpo-killed-game");
    SdkTests::ChildProcess game ({ GAME_STAND_IN_PROGRAM, "play", proxy.string(), instancesFolder().string(),
                                   (folder.path() / "played.txt").string(), "1000000", "64", "48000", "paced" });
    const auto channel = channelFileOf (game.pid());
    ASSERT_FALSE (channel.empty());

    const int file = ::open (channel.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    ASSERT_GE (file, 0);
    EXPECT_EQ (::flock (file, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ (errno, EWOULDBLOCK);

    game.kill();
    EXPECT_EQ (::flock (file, LOCK_EX | LOCK_NB), 0);
    ::close (file);
    // A killed proxy cannot remove its file: the worker's sweep can, knowing it dead.
    EXPECT_TRUE (fs::exists (channel));
    fs::remove (channel);
}
} // namespace

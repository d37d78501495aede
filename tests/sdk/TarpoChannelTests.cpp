// The live channel's proxy side in one process: the file as created, the names, the
// refusals of open, and the client's edge cases, with the test answering as the worker
// through a second mapping of the same file.
#include <vemra/tarpo.h>

#include "support/Fnv1aReference.h"
#include "support/TemporaryFolder.h"

#include <miniplugin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vemra::Tarpo;

/** The worker's part, played by the test through its own mapping: answers each request with
    twice its input and the controls plus one. */
struct TestWorker
{
    // Opens without creating, so the worker's side maps only the file the client already made;
    // opened records whether that mapping succeeded.
    explicit TestWorker (const std::string& file) { opened = mapping.open (file, false); }

    // Sets running and then a fresh beat. The client needs both before it sends requests: running
    // alone with an old beat is not served, as PlaysSilence shows.
    void start()
    {
        mapping.data->running.store (1);
        beat();
    }

    void beat() { mapping.data->serverBeat.store (Tarpo::tick()); }

    // Takes every block left in Request through Processing to Response. Both channels get twice
    // their input and each control comes back one higher, so a test can tell a worker's answer
    // from the caller's own buffer. Returns how many blocks it answered.
    int answerAll()
    {
        int answered = 0;
        for (auto& block : mapping.data->blocks)
        {
            if (block.state.load() != Tarpo::stateRequest)
                continue;
            // Marked Processing before its buffers are written, so the client never sees a
            // half-written answer as a Response.
            block.state.store (Tarpo::stateProcessing);
            for (std::uint32_t c = 0; c < 2; ++c)
                for (std::uint32_t i = 0; i < block.frames; ++i)
                    block.output[c][i] = 2.0f * block.input[c][i];
            for (std::uint32_t i = 0; i < block.count; ++i)
                block.returnedControls[i] = block.controls[i] + 1.0f;
            block.state.store (Tarpo::stateResponse);
            // Wakes the client only after the state is Response, so an answer is complete by the
            // time it is signalled.
            Tarpo::Mapping::signal (block);
            ++answered;
        }
        return answered;
    }

    // Counts pending requests without answering them, for tests that check whether the client sent
    // anything.
    int requests() const
    {
        int count = 0;
        for (const auto& block : mapping.data->blocks)
            count += block.state.load() == Tarpo::stateRequest ? 1 : 0;
        return count;
    }

    Tarpo::Mapping mapping;
    bool opened = false;
};

// A stereo buffer whose left side ramps from start in steps of 1/1024 and whose right side is its
// negation. An answered block is therefore told apart from silence and from the unchanged input.
struct Block
{
    explicit Block (int frames, float start = 0.0f) : left (static_cast<std::size_t> (frames)), right (left.size())
    {
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = start + static_cast<float> (i) / 1024.0f;
            right[i] = -left[i];
        }
    }

    std::vector<float> left, right;

    // Both sides must be exactly zero; a block the client left untouched holds its ramp and fails
    // this.
    bool silent() const
    {
        for (std::size_t i = 0; i < left.size(); ++i)
            if (left[i] != 0.0f || right[i] != 0.0f)
                return false;
        return true;
    }
};

class TarpoChannelTest : public testing::Test
{
protected:
    TestSupport::TemporaryFolder folder { "tarpo-channel" };
    MiniPlugin::Parameters controls;
};

TEST_F (TarpoChannelTest, CreatesItsFileWithTheLayoutBothSidesRead)
{
    const Tarpo client (folder.path().string());
    ASSERT_FALSE (client.file().empty());
    const fs::path file (client.file());
    EXPECT_EQ (file.parent_path(), folder.path());
    EXPECT_EQ (file.extension(), ".tarpo");
    EXPECT_EQ (file.filename().string().rfind (std::to_string (::getpid()) + "-", 0), 0u);
    // The header takes 48 bytes and each of the eight blocks 269344, so 48 + 8 x 269344 = 2154800.
    EXPECT_EQ (fs::file_size (file), 2154800u);

    struct stat status
    {};
    ASSERT_EQ (::stat (file.c_str(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0600u);
    // Allocated, not sparse: a full disk must fail here, not on the host's audio thread.
    EXPECT_GE (static_cast<std::uint64_t> (status.st_blocks) * 512u, 2154800u);

    std::ifstream stream (file, std::ios::binary);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (stream)),
                                            std::istreambuf_iterator<char>());
    const auto word = [&] (std::size_t offset) {
        return std::uint32_t (bytes[offset]) | std::uint32_t (bytes[offset + 1]) << 8
            | std::uint32_t (bytes[offset + 2]) << 16 | std::uint32_t (bytes[offset + 3]) << 24;
    };
    // The header's first four bytes as text; word (0) checks the same bytes read as one
    // little-endian word.
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "OPRT"); // "TRPO" little-endian
    EXPECT_EQ (word (0), 0x5452504Fu);
    EXPECT_EQ (word (4), 0u);  // running
    EXPECT_EQ (word (8), 1u);  // generation
    EXPECT_EQ (word (20), 1u); // protocol
    EXPECT_EQ (word (24), 2154800u);
    EXPECT_EQ (word (28), 1u); // Buffered
    EXPECT_EQ (word (32), 2u); // outputs
    EXPECT_EQ (word (36), 0u); // latency
    // Each block starts with its state word, which is zero, and holds a float rate 24 bytes in.
    // Every block begins with 44100 until a process call writes the caller's rate.
    for (std::size_t block = 0; block < 8; ++block)
    {
        float rate = 0;
        std::memcpy (&rate, &bytes[48 + 269344 * block + 24], 4);
        EXPECT_EQ (rate, 44100.0f) << block;
        EXPECT_EQ (word (48 + 269344 * block), 0u) << block;
    }
}

TEST_F (TarpoChannelTest, TwoClientsInOneProcessGetDistinctFilesAndEachRemovesItsOwn)
{
    std::string first, second;
    {
        auto a = std::make_unique<Tarpo> (folder.path().string());
        const Tarpo b (folder.path().string());
        first = a->file();
        second = b.file();
        EXPECT_NE (first, second);
        EXPECT_TRUE (fs::exists (first));
        EXPECT_TRUE (fs::exists (second));

        // Mapped before a is destroyed, so the test can still read the header after the client has
        // gone; hostBeat is set to 7 first so that the later zero shows the client cleared it.
        TestWorker watcher (first);
        ASSERT_TRUE (watcher.opened);
        watcher.mapping.data->hostBeat.store (7);
        a.reset();
        // The worker learns that the proxy has gone from the beat.
        EXPECT_EQ (watcher.mapping.data->hostBeat.load(), 0u);
        // Each client removes only its own file, so b's file remains until b's scope ends.
        EXPECT_FALSE (fs::exists (first));
    }
    EXPECT_FALSE (fs::exists (second));
    EXPECT_TRUE (fs::is_empty (folder.path()));
}

TEST_F (TarpoChannelTest, StaysSilentWhenItsFolderCannotTakeAFile)
{
    // The folder does not exist, so no file can be created; file() is empty and process still
    // writes silence over the caller's buffers.
    Tarpo client ((folder.path() / "missing").string());
    EXPECT_TRUE (client.file().empty());
    Block block (64, 0.5f);
    client.process (block.left.data(), block.right.data(), 64, 48000.0f, controls);
    EXPECT_TRUE (block.silent());
}

TEST (TarpoEventNames, HashThePathWithSlashesAndLowerCaseFromTheirOwnStart)
{
    // Mixed case and a backslash; the expected hash is taken over the same path with slashes and
    // lower case, so both forms must give one event name.
    const std::string path = "/Home/Ann/Live\\Instances/42-7-0.tarpo";
    const auto expected = TestSupport::referenceFnv1a<std::uint64_t> ("/home/ann/live/instances/42-7-0.tarpo",
                                                                      1469598103934665603ull, 1099511628211ull);
    EXPECT_EQ (Tarpo::eventHash (path), expected);
    EXPECT_EQ (Tarpo::eventName (path, false), "VemraTarpo." + std::to_string (expected) + ".request");
    EXPECT_EQ (Tarpo::eventName (path, true), "VemraTarpo." + std::to_string (expected) + ".response");
    EXPECT_EQ (Tarpo::eventName ("/home/ann/live/instances/42-7-0.tarpo", true), Tarpo::eventName (path, true));
    // A different instance number must give a different name, so two channels never share events.
    EXPECT_NE (Tarpo::eventName ("/home/ann/live/instances/42-7-1.tarpo", true), Tarpo::eventName (path, true));
    // Only ASCII capitals fold: the bytes of other letters are hashed as they are.
    EXPECT_NE (Tarpo::eventHash ("/\xc3\x84"), Tarpo::eventHash ("/\xc3\xa4"));
}

TEST_F (TarpoChannelTest, OpenWithoutCreateRefusesAnythingButAChannelFileOfItsSize)
{
    const Tarpo client (folder.path().string());
    Tarpo::Mapping mapping;
    // A mapping of the client's own file opens and derives the same request and response names
    // that eventName gives for that path.
    ASSERT_TRUE (mapping.open (client.file(), false));
    EXPECT_EQ (mapping.requestEvent, Tarpo::eventName (client.file(), false));
    EXPECT_EQ (mapping.responseEvent, Tarpo::eventName (client.file(), true));

    // Files one byte short and one byte long, and one of the right size that is all zeros. The
    // first two fail on their size and the third on its missing mark.
    const auto shorter = folder.write ("short.tarpo", std::string (2154799, '\0'));
    const auto longer = folder.write ("long.tarpo", std::string (2154801, '\0'));
    const auto unmarked = folder.write ("unmarked.tarpo", std::string (2154800, '\0'));
    const auto link = folder.path() / "link.tarpo";
    fs::create_symlink (client.file(), link);

    // Each refused open must leave the mapping empty, with no data pointer and no file descriptor,
    // even after the earlier open succeeded on the same object.
    for (const auto& path : { shorter, longer, unmarked, link, folder.path() / "absent.tarpo", folder.path() })
    {
        EXPECT_FALSE (mapping.open (path.string(), false)) << path;
        EXPECT_EQ (mapping.data, nullptr) << path;
        EXPECT_EQ (mapping.file, -1) << path;
    }
    // Creating never takes over what is there, and leaves it as it was.
    EXPECT_FALSE (mapping.open (client.file(), true));
    EXPECT_FALSE (mapping.open (link.string(), true));
    EXPECT_TRUE (fs::exists (client.file()));
    EXPECT_TRUE (mapping.open (client.file(), false));
}

TEST_F (TarpoChannelTest, PlaysSilenceWithoutAWorkerAndTheWorkersAnswersOnceItServes)
{
    Tarpo client (folder.path().string());
    TestWorker worker (client.file());
    ASSERT_TRUE (worker.opened);

    // Without a running worker the client writes silence and queues no requests.
    for (int i = 0; i < 4; ++i)
    {
        Block block (256, 0.25f);
        client.process (block.left.data(), block.right.data(), 256, 48000.0f, controls);
        EXPECT_TRUE (block.silent());
    }
    EXPECT_EQ (worker.requests(), 0);

    // Started, but with a beat older than the lease: still not served.
    worker.mapping.data->running.store (1);
    // Running, but with a beat 2001 ticks old, so the client still treats the worker as absent.
    worker.mapping.data->serverBeat.store (Tarpo::tick() - 2001);
    Block stale (256, 0.25f);
    client.process (stale.left.data(), stale.right.data(), 256, 48000.0f, controls);
    EXPECT_EQ (worker.requests(), 0);

    worker.beat();
    std::vector<float> played;
    // The answer of each block is written in time for the next call. Playback lags by the latency,
    // which is twice the largest block: 2 x 256 = 512.
    for (int i = 0; i < 8; ++i)
    {
        Block block (256, static_cast<float> (i));
        client.process (block.left.data(), block.right.data(), 256, 48000.0f, controls);
        EXPECT_EQ (worker.answerAll(), 1);
        played.insert (played.end(), block.left.begin(), block.left.end());
    }
    // Five blocks of silence went by first (position 1280), then the first request (at
    // 1280) plays one latency (512 frames) later.
    const auto latency = worker.mapping.data->latency.load();
    EXPECT_EQ (latency, 512u);
    for (std::size_t p = 0; p < played.size(); ++p)
    {
        // An example: p = 600 gives source 88, from block 0 at frame 88. That expects 2 x (0 +
        // 88/1024). The first 512 frames, two blocks, are silence.
        const auto source = static_cast<long> (p) - static_cast<long> (latency);
        const float expected = source < 0
            ? 0.0f
            : 2.0f * (static_cast<float> (source / 256) + static_cast<float> (source % 256) / 1024.0f);
        ASSERT_EQ (played[p], expected) << p;
    }
}

TEST_F (TarpoChannelTest, BufferedLatencyFollowsTheLargestBlockAndARaiseStartsAGeneration)
{
    const struct
    {
        int frames;
        std::uint32_t latency, generation;
    } steps[] = { { 256, 512, 1 },  { 1024, 2048, 2 },   { 128, 2048, 2 },
                  { 100, 2048, 2 }, { 16384, 32768, 3 }, { 16384, 32768, 3 } };

    Tarpo client (folder.path().string());
    TestWorker worker (client.file());
    ASSERT_TRUE (worker.opened);
    for (const auto& step : steps)
    {
        Block block (step.frames);
        client.process (block.left.data(), block.right.data(), step.frames, 48000.0f, controls);
        EXPECT_EQ (worker.mapping.data->latency.load(), step.latency) << step.frames;
        EXPECT_EQ (worker.mapping.data->generation.load(), step.generation) << step.frames;
    }
}

TEST_F (TarpoChannelTest, ABlockBeyondTheQuantumIsSilenceAndSendsNothing)
{
    Tarpo client (folder.path().string());
    TestWorker worker (client.file());
    ASSERT_TRUE (worker.opened);
    worker.start();

    // 20000 frames is above the largest size the latency test accepts (16384), so the block is
    // silenced and no request is sent.
    Block huge (20000, 0.5f);
    client.process (huge.left.data(), huge.right.data(), 20000, 48000.0f, controls);
    EXPECT_TRUE (huge.silent());
    EXPECT_EQ (worker.requests(), 0);

    Block empty (1);
    // Zero and negative frame counts send nothing and do not move the position either: the next
    // request still starts at 20000.
    client.process (empty.left.data(), empty.right.data(), 0, 48000.0f, controls);
    client.process (empty.left.data(), empty.right.data(), -5, 48000.0f, controls);
    EXPECT_EQ (worker.requests(), 0);

    Block next (64, 0.5f);
    client.process (next.left.data(), next.right.data(), 64, 48000.0f, controls);
    ASSERT_EQ (worker.requests(), 1);
    // The oversized block still counted as played.
    EXPECT_EQ (worker.mapping.data->blocks[0].position, 20000u);
}

TEST_F (TarpoChannelTest, AMonoCallerSendsItsInputOnBothChannelsAndGetsOnlyTheLeftWritten)
{
    Tarpo client (folder.path().string());
    TestWorker worker (client.file());
    ASSERT_TRUE (worker.opened);
    worker.start();

    Block block (64, 0.5f);
    // A null right channel means a mono caller. The client copies the left input into both request
    // channels and writes its answer only to the left.
    client.process (block.left.data(), nullptr, 64, 48000.0f, controls);
    const auto& sent = worker.mapping.data->blocks[0];
    ASSERT_EQ (sent.state.load(), Tarpo::stateRequest);
    EXPECT_EQ (sent.frames, 64u);
    EXPECT_EQ (sent.rate, 48000.0f);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (sent.input[0][i], 0.5f + static_cast<float> (i) / 1024.0f) << i;
        EXPECT_EQ (sent.input[1][i], sent.input[0][i]) << i;
    }
    // The right side is the caller's and stays as it was.
    EXPECT_EQ (block.right[5], -(0.5f + 5.0f / 1024.0f));
}

TEST_F (TarpoChannelTest, EventsGoOutOldestFirstAndAFullQueueDropsAndCounts)
{
    Tarpo client (folder.path().string());
    TestWorker worker (client.file());
    ASSERT_TRUE (worker.opened);

    // Sent while no worker runs, so it is not queued; the first request below holds only the
    // events sent after start().
    client.event (3, 0.5f); // nobody serves yet: ignored
    worker.start();
    // The queue holds 511 events, so 89 of the 600 are dropped and counted as underruns. The last,
    // a preset selection, is among them, which is why every event sent is a controlChange.
    for (int i = 0; i < 600; ++i)
        client.event (i, static_cast<float> (i) / 2.0f, i == 599 ? Tarpo::presetSelection : Tarpo::controlChange);
    EXPECT_EQ (worker.mapping.data->underruns.load(), 600u - 511u);

    Block block (64);
    client.process (block.left.data(), block.right.data(), 64, 48000.0f, controls);
    const auto& sent = worker.mapping.data->blocks[0];
    ASSERT_EQ (sent.events, 511u);
    for (std::uint32_t i = 0; i < sent.events; ++i)
    {
        EXPECT_EQ (sent.event[i].index, static_cast<int> (i));
        EXPECT_EQ (sent.event[i].value, static_cast<float> (i) / 2.0f);
        EXPECT_EQ (sent.event[i].kind, Tarpo::controlChange);
    }

    // Queued after the first request; it must appear in the next block as the only event, so the
    // first request's events were not resent.
    client.event (7, 1.0f, Tarpo::presetSelection);
    worker.answerAll();
    Block second (64);
    client.process (second.left.data(), second.right.data(), 64, 48000.0f, controls);
    const auto& next = worker.mapping.data->blocks[1];
    ASSERT_EQ (next.events, 1u);
    EXPECT_EQ (next.event[0].index, 7);
    EXPECT_EQ (next.event[0].kind, Tarpo::presetSelection);
}

TEST_F (TarpoChannelTest, APresetSelectedBeforeAWorkerServesGoesOutAfterTheQueuedControlsAndTheLatestWins)
{
    Tarpo client (folder.path().string());
    TestWorker worker (client.file());
    ASSERT_TRUE (worker.opened);

    // Two presets before any worker runs: only the latest, 4, is kept. It goes out after the
    // control queued once the worker started, not in the order of the calls.
    client.preset (2);
    client.preset (4); // nobody serves yet: kept, and the later choice replaces the earlier
    worker.start();
    client.event (9, 0.25f);

    Block block (64);
    client.process (block.left.data(), block.right.data(), 64, 48000.0f, controls);
    const auto& sent = worker.mapping.data->blocks[0];
    ASSERT_EQ (sent.events, 2u);
    EXPECT_EQ (sent.event[0].kind, Tarpo::controlChange);
    EXPECT_EQ (sent.event[0].index, 9);
    EXPECT_EQ (sent.event[1].kind, Tarpo::presetSelection);
    EXPECT_EQ (sent.event[1].index, 4);

    worker.answerAll();
    Block second (64);
    client.process (second.left.data(), second.right.data(), 64, 48000.0f, controls);
    // The kept preset is cleared once sent, so the next request carries no events.
    EXPECT_EQ (worker.mapping.data->blocks[1].events, 0u) << "a preset is sent once";
}

TEST_F (TarpoChannelTest, OnlyMetersTakeTheReturnedControlValues)
{
    Tarpo client (folder.path().string());
    TestWorker worker (client.file());
    ASSERT_TRUE (worker.opened);
    worker.start();

    // Two meters among ordinary controls. All four are sent with their value, but only the meters
    // take the worker's returned value.
    const MiniPlugin::Parameter::Type types[] = { MiniPlugin::Parameter::ROTARY, MiniPlugin::Parameter::METER,
                                                  MiniPlugin::Parameter::SLIDER, MiniPlugin::Parameter::METER };
    for (const auto type : types)
    {
        auto* control = controls.add();
        control->type = type;
        control->value = 0.25f;
    }

    Block first (64), second (64);
    client.process (first.left.data(), first.right.data(), 64, 48000.0f, controls);
    EXPECT_EQ (worker.mapping.data->blocks[0].count, 4u);
    EXPECT_EQ (worker.mapping.data->blocks[0].controls[2], 0.25f);
    worker.answerAll();
    client.process (second.left.data(), second.right.data(), 64, 48000.0f, controls);
    // The answer to the first block is applied during the second call: meters become 0.25 + 1 =
    // 1.25 and the rotary and slider keep 0.25.
    EXPECT_EQ (controls[0].value, 0.25f);
    EXPECT_EQ (controls[1].value, 1.25f);
    EXPECT_EQ (controls[2].value, 0.25f);
    EXPECT_EQ (controls[3].value, 1.25f);
}

TEST_F (TarpoChannelTest, AnAnswerOfAnOlderGenerationIsNeverPlayed)
{
    Tarpo client (folder.path().string());
    TestWorker worker (client.file());
    ASSERT_TRUE (worker.opened);
    worker.start();

    // Three answered blocks of 256 frames fill the pipeline, so answers of the current generation
    // are waiting when it changes.
    for (int i = 0; i < 3; ++i)
    {
        Block block (256, 1.0f);
        client.process (block.left.data(), block.right.data(), 256, 48000.0f, controls);
        worker.answerAll();
    }
    // The worker stops serving the generation (a swap of its build): what it answered
    // before is discarded, and silence plays until answers of the new one arrive.
    worker.mapping.data->generation.fetch_add (1);
    // Two blocks: the latency.
    for (int i = 0; i < 2; ++i)
    {
        Block block (256, 1.0f);
        client.process (block.left.data(), block.right.data(), 256, 48000.0f, controls);
        EXPECT_TRUE (block.silent()) << i;
        worker.answerAll();
    }
    Block later (256, 1.0f);
    client.process (later.left.data(), later.right.data(), 256, 48000.0f, controls);
    EXPECT_FALSE (later.silent());
}

TEST_F (TarpoChannelTest, EventsFromAnotherThreadArriveInOrderOrAreCountedAsDropped)
{
    Tarpo client (folder.path().string());
    TestWorker worker (client.file());
    ASSERT_TRUE (worker.opened);
    worker.start();

    constexpr int sent = 20000;
    std::atomic<bool> done { false };
    // Events are sent from a second thread while this thread plays blocks, so event() and
    // process() run at the same time on one client.
    std::thread producer ([&] {
        for (int i = 0; i < sent; ++i)
            client.event (i, static_cast<float> (i));
        done = true;
    });

    std::vector<int> received;
    std::size_t played = 0;
    const auto playBlock = [&] {
        Block block (64);
        played += 64;
        // A fresh beat per block keeps the worker inside its lease for however many blocks the
        // producer takes.
        worker.beat();
        client.process (block.left.data(), block.right.data(), 64, 48000.0f, controls);
        // Events are read from every pending request before answerAll, because answering moves
        // them out of Request.
        for (auto& request : worker.mapping.data->blocks)
            if (request.state.load() == Tarpo::stateRequest)
                for (std::uint32_t e = 0; e < request.events; ++e)
                    received.push_back (request.event[e].index);
        worker.answerAll();
    };
    while (! done)
        playBlock();
    producer.join();
    playBlock();

    // Sorted with no adjacent duplicates means each index arrived at most once and never out of
    // order, though some may be missing.
    EXPECT_TRUE (std::is_sorted (received.begin(), received.end()));
    EXPECT_EQ (std::adjacent_find (received.begin(), received.end()), received.end());
    // The underruns count the dropped events and the frames of the latency's silence.
    const auto silence = std::min<std::size_t> (played, 512);
    EXPECT_EQ (received.size() + worker.mapping.data->underruns.load() - silence, static_cast<std::size_t> (sent));
}
} // namespace

// A live session attached to the processor: the block path goes silent and leaves the
// mini-plugin alone while one is attached, plays its own sound again once it is detached,
// and the processor lets the session go on the message thread with none of its locks held.
#include "BlockPathFixture.h"
#include "engine/processor/LiveLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** A session as the processor sees it, recording what the processor asked of it. */
class RecordingSession final : public Engine::LiveLink
{
public:
    explicit RecordingSession (Engine::PluginAudioProcessor* watched = nullptr) : watched (watched) {}

    ~RecordingSession() override
    {
        if (callsAtEnd != nullptr)
            *callsAtEnd = calls;
        if (watched == nullptr)
            return;
        // Another thread tries the processor's lock, as the audio thread does: the teardown
        // of a session may take seconds (a restore), which must not hold the block path off.
        std::thread ([this] {
            const juce::ScopedTryLock attempt (watched->getPluginLock());
            destroyedWithLockFree = attempt.isLocked();
        }).join();
        destroyedOn = std::this_thread::get_id();
        if (destroyed != nullptr)
            *destroyed = true;
    }

    void setInputSource (InputSource source) override
    {
        calls.push_back (source ? "source" : "no source");
        // The source must go while the block path still leaves the test source alone.
        if (! source && watched != nullptr)
            attachedWhenSourceWent = watched->isLiveAttached();
    }
    void shutdownLive() override { calls.push_back ("shutdown"); }
    int getLiveControlCount() const noexcept override { return 0; }
    float getNormalisedLiveControl (int) const noexcept override { return 0.0f; }
    void setNormalisedLiveControl (int, float) noexcept override {}
    juce::String getLiveControlName (int) const override { return {}; }
    int getLivePresetCount() const noexcept override { return 0; }
    juce::String getLivePresetName (int) const override { return {}; }
    void selectLivePreset (int) noexcept override {}

    std::vector<std::string> calls;
    Engine::PluginAudioProcessor* watched;
    static inline std::thread::id destroyedOn;
    static inline bool destroyedWithLockFree = false;
    bool* destroyed = nullptr;
    std::vector<std::string>* callsAtEnd = nullptr;
    static inline bool attachedWhenSourceWent = false;
};

bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (buffer.getMagnitude (channel, 0, buffer.getNumSamples()) != 0.0f)
            return false;
    return true;
}
} // namespace

TEST (LiveAttachment, WhileASessionIsAttachedEveryBlockIsSilentAndTheMiniPluginIsNotCalled)
{
    BlockPathFixture f;
    f.prepare (44100.0, 128);
    auto session = std::make_shared<RecordingSession>();

    f.processor.setLiveSession (session);
    EXPECT_TRUE (f.processor.isLiveAttached());
    for (int block = 0; block < 4; ++block)
    {
        auto buffer = BlockPathFixture::signal (block * 128, 128);
        f.process (buffer);
        ASSERT_TRUE (isSilent (buffer)) << "block " << block;
    }
    EXPECT_EQ (f.host->processCalls.load(), 0);
    EXPECT_EQ (f.processor.getBlocksLeftAsPassed(), 0u) << "silence is what an attached session plays";

    f.processor.setLiveSession (nullptr);
    EXPECT_FALSE (f.processor.isLiveAttached());
    auto buffer = BlockPathFixture::signal (0, 128);
    f.process (buffer);
    EXPECT_EQ (f.host->processCalls.load(), 1);
    EXPECT_FALSE (isSilent (buffer)) << "the processor plays its own sound again";
}

TEST (LiveAttachment, DetachingTakesTheInputSourceAwayAndLetsTheSessionGoOnThisThreadWithTheLockFree)
{
    BlockPathFixture f;
    f.prepare (44100.0, 128);
    bool destroyed = false;
    auto session = std::make_shared<RecordingSession> (&f.processor);
    session->destroyed = &destroyed;
    std::vector<std::string> callsAtEnd;
    session->callsAtEnd = &callsAtEnd;
    auto* seen = session.get();

    f.processor.setLiveSession (session);
    f.processor.setLiveSession (session); // the same one again changes nothing
    session.reset();
    EXPECT_TRUE (seen->calls.empty());
    EXPECT_FALSE (destroyed) << "the processor keeps the session alive";

    f.processor.setLiveSession (nullptr);
    EXPECT_TRUE (destroyed);
    EXPECT_EQ (callsAtEnd, std::vector<std::string> { "no source" });
    EXPECT_TRUE (RecordingSession::attachedWhenSourceWent) << "no block renders the test source beside the session";
    EXPECT_EQ (RecordingSession::destroyedOn, std::this_thread::get_id());
    EXPECT_TRUE (RecordingSession::destroyedWithLockFree);
}

TEST (LiveAttachment, ReplacingASessionTakesTheOldOnesInputSourceAwayAndKeepsTheBlocksSilent)
{
    BlockPathFixture f;
    f.prepare (44100.0, 128);
    auto first = std::make_shared<RecordingSession>();
    auto second = std::make_shared<RecordingSession>();

    f.processor.setLiveSession (first);
    f.processor.setLiveSession (second);
    EXPECT_EQ (first->calls, std::vector<std::string> { "no source" });
    EXPECT_TRUE (second->calls.empty());
    EXPECT_TRUE (f.processor.isLiveAttached());

    auto buffer = BlockPathFixture::signal (0, 128);
    f.process (buffer);
    EXPECT_TRUE (isSilent (buffer));
    EXPECT_EQ (first.use_count(), 1) << "the processor let the old one go";
}

TEST (LiveAttachment, TheProcessorsDestructionStopsTheSessionBeforeLettingItGo)
{
    auto session = std::make_shared<RecordingSession>();
    {
        BlockPathFixture f;
        f.processor.setLiveSession (session);
    }
    EXPECT_EQ (session->calls, (std::vector<std::string> { "no source", "shutdown" }));
    EXPECT_EQ (session.use_count(), 1);
}

TEST (LiveAttachment, BlocksPlayedWhileSessionsComeAndGoAreEachWhollySilentOrWhollyTheEffects)
{
    BlockPathFixture f;
    f.prepare (44100.0, 64);
    std::atomic<bool> stop { false };
    std::atomic<int> silentBlocks { 0 }, playedBlocks { 0 }, mixedBlocks { 0 };

    // The audio thread: every block either silent (attached) or the effect's (a constant
    // input gives a non-zero output in every frame).
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.25f, 64);
            f.processor.processBlock (buffer, midi);
            int zeros = 0;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 64; ++i)
                    zeros += buffer.getSample (channel, i) == 0.0f ? 1 : 0;
            (zeros == 128 ? silentBlocks : zeros == 0 ? playedBlocks : mixedBlocks)++;
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        f.processor.setLiveSession (std::make_shared<RecordingSession>());
        std::this_thread::yield();
        f.processor.setLiveSession (nullptr);
    }
    // Wait until both kinds were heard, with a generous ceiling for a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    auto session = std::make_shared<RecordingSession>();
    while (std::chrono::steady_clock::now() < deadline && (silentBlocks.load() == 0 || playedBlocks.load() == 0))
    {
        f.processor.setLiveSession (silentBlocks.load() == 0 ? session : nullptr);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    stop = true;
    audio.join();

    EXPECT_GT (silentBlocks.load(), 0);
    EXPECT_GT (playedBlocks.load(), 0);
    EXPECT_EQ (mixedBlocks.load(), 0);
}

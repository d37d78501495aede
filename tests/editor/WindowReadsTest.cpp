// What a real window reads of the loaded mini-plugin (its picture, its parts for the preset
// copy, whether it is loaded and a debug build) while a real audio thread plays 64-frame
// blocks: the window never holds the lock the blocks play under, so no block goes out dry
// because of it. The Sound (built by clang++-14) calls a hook of this test from the exports
// those reads reached, where the test holds a read inside the sound and plays blocks
// meanwhile; and a block that holds the lock never keeps the window's reads waiting.
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"

#include "../engine/EmptyUserFolders.h"
#include "support/SoundCompiler.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
namespace fs = std::filesystem;

constexpr int blockFrames = 64;
constexpr int blocksPerRead = 16;
// Only a read that never returns waits this long.
constexpr auto handshakeLimit = std::chrono::seconds (10);

/** Holds a read that reaches the sound's hook, once armed, until the test lets it go. */
struct ReadGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, inside = false, readDone = false, released = false;

    void enter()
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (! armed)
            return;
        inside = true;
        changed.notify_all();
        changed.wait_for (lock, handshakeLimit, [this] { return released; });
    }

    void arm()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        armed = true;
        inside = readDone = released = false;
    }

    void finishRead()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        readDone = true;
        armed = false;
        changed.notify_all();
    }

    /** Waits until the read is inside the sound or has ended without reaching it. */
    bool waitForReadInsideOrDone()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait_for (lock, handshakeLimit, [this] { return inside || readDone; });
        return inside;
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all();
    }
};

ReadGate gate;
void enterGate() { gate.enter(); }

// The hosted Sound made of parts ("Level" and "Pitch (Hz)" form "Tone", "Steps" is the input
// of "Steps"), with a picture ("hello") and the read hook.
class WindowReads : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        built = std::make_unique<TestSupport::TemporaryFolder> ("vemra-window-reads");
        const auto result = TestSupport::buildSound (
            { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "HostedSound.cpp" },
              {},
              { "-DSCOPES", "-DREADER_HOOK", "-DBACKGROUND=\"aGVsbG8=\"" },
              soundFile() });
        buildOutput = result.exitCode == 0 ? "" : result.output + " ";
    }

    static void TearDownTestSuite() { built.reset(); }

    static fs::path soundFile() { return built->path() / "PartsSound.so"; }

    void SetUp() override
    {
        ASSERT_EQ (buildOutput, "");
        processor.setRateAndBufferSizeDetails (48000.0, blockFrames);
        processor.prepareToPlay (48000.0, blockFrames);
        processor.transportPlaying = true;
        editor.reset (dynamic_cast<Ui::PluginAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->timerCallback(); // the first tick lays the window out

        loadTheSound();
    }

    /** Loads the sound beside the window and hooks its reads (a load opens its library anew). */
    void loadTheSound()
    {
        ASSERT_TRUE (processor.loadPlugin (soundFile().c_str(), true));
        auto* setHook = reinterpret_cast<void (*) (void (*)())> (
            ::dlsym (processor.getPlugin()->getStatus().library, "testSetReaderHook"));
        ASSERT_NE (setHook, nullptr);
        setHook (&enterGate);
    }

    void TearDown() override
    {
        editor.reset();
        processor.releaseResources();
    }

    struct Read
    {
        std::uint64_t dryBlocks = 0;
        bool reachedTheSound = false;
    };

    /** Runs read on this (the message) thread while an audio thread plays blocks for as long
        as the read is inside the sound, or after it when it never reaches the sound: the
        blocks that went out dry meanwhile, and whether the read called into the sound. */
    Read dryBlocksWhile (const std::function<void()>& read)
    {
        const auto dryBefore = processor.getBlocksLeftAsPassed();
        bool readReachedTheSound = false;
        gate.arm();

        std::thread audio ([&] {
            readReachedTheSound = gate.waitForReadInsideOrDone();
            juce::AudioBuffer<float> buffer (2, blockFrames);
            juce::MidiBuffer midi;
            for (int i = 0; i < blocksPerRead; ++i)
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
            }
            gate.release();
        });

        read();
        gate.finishRead();
        audio.join();
        return { processor.getBlocksLeftAsPassed() - dryBefore, readReachedTheSound };
    }

    EmptyUserFolders folders;
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeSound,
                                             [] (Engine::PluginAudioProcessor& p) {
        return new Ui::PluginAudioProcessorEditor (p);
                                            } };
    std::unique_ptr<Ui::PluginAudioProcessorEditor> editor;

    static inline std::unique_ptr<TestSupport::TemporaryFolder> built;
    static inline std::string buildOutput;
};
} // namespace

TEST_F (WindowReads, NoBlockGoesOutDryWhileTheWindowReadsThePictureOrThePartsOfTheLoadedSound)
{
    using Window = Ui::PluginAudioProcessorEditor;
    struct Case
    {
        const char* read;
        std::function<void (Window&)> before, run;
    };
    const auto nothing = [] (Window&) {};
    const Case cases[] = {
        { "the tick after a load the window did not make (the picture)", [this] (Window&) { loadTheSound(); },
          [] (Window& window) { window.timerCallback(); } },
        { "the parts the preset copy offers", nothing,
          [] (Window& window) { EXPECT_EQ (window.getControlScopes(), juce::StringArray ({ "Tone", "Steps" })); } },
        { "the preset copy of one part", nothing,
          [] (Window&
                  window) { EXPECT_EQ (window.makeSettingsText ("Tone"), "{ \"Copied Preset\", { 0.25f, 1000 } },"); } },
        { "the preset copy of a part that is an input", nothing,
          [] (Window& window) { EXPECT_EQ (window.makeSettingsText ("Steps"), "{ \"Copied Preset\", { 0 } },"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.read);
        c.before (*editor);
        const auto read = dryBlocksWhile ([&] { c.run (*editor); });
        EXPECT_EQ (read.dryBlocks, 0u) << "blocks of " << blockFrames
                                       << " frames that went out dry while the window read";
        EXPECT_FALSE (read.reachedTheSound) << "the read called into the sound that plays";
    }
}

TEST_F (WindowReads, ABlockThatHoldsTheLockNeverKeepsTheWindowsReadsWaiting)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, readsDone = false, heldUntilTheReadsEnded = false;

    // A block in the middle of playing, as far as the lock goes.
    std::thread block ([&] {
        const juce::ScopedLock playing (processor.getPluginLock());
        std::unique_lock<std::mutex> lock (mutex);
        held = true;
        changed.notify_all();
        heldUntilTheReadsEnded = changed.wait_for (lock, handshakeLimit, [&] { return readsDone; });
    });

    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [&] { return held; });
    }

    // The window's tick (whether a mini-plugin is loaded, whether it is a debug build, the
    // picture of a load made beside it) and the preset copy's reads.
    editor->timerCallback();
    const bool loaded = editor->isPluginLoaded();
    const auto scopes = editor->getControlScopes();
    const auto text = editor->makeSettingsText ({});

    {
        const std::lock_guard<std::mutex> lock (mutex);
        readsDone = true;
        changed.notify_all();
    }
    block.join();

    EXPECT_TRUE (heldUntilTheReadsEnded) << "a read waited for the block's lock";
    EXPECT_TRUE (loaded);
    EXPECT_EQ (scopes, juce::StringArray ({ "Tone", "Steps" }));
    EXPECT_EQ (text, "{ \"Copied Preset\", { 0.25f, 1000, 0, 0 } },");
}

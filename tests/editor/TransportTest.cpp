// The transport row on a real processor and window, with a known echo built by clang++-14
// and blocks played from a host's audio thread at 48 kHz: Start, Stop and Bypass change what
// the block path outputs; a take is recorded, saved through the dialog and read back by
// Python's wave module; the save's failures keep what they must; takes and instances get
// files of their own; the buttons act once per press in every mode; Plot measures the echo's
// impulse response, which the "Impulse" tab shows as the headless block path computes it.
#include "TransportWindow.h"

#include "../engine/BlockPathFixture.h"
#include "../engine/EmptyUserFolders.h"
#include "AttachedLiveSession.h"
#include "support/WaveReadBack.h"

#include <algorithm>
#include <fstream>

namespace
{
namespace fs = std::filesystem;
using B = Ui::PluginAudioProcessorEditor;
constexpr int n = PacedAudioThread::blockFrames;
constexpr int echoDelay = 480;

std::string textOf (const fs::path& file)
{
    std::ifstream in (file);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

/** A test source of 4,800 frames at the host's rate whose every frame has a value of its own,
    in 16-bit steps; played sample for sample and looped. */
constexpr int rampFrames = 4800;

float ramp (int channel, long frame)
{
    const float value = (float) (frame % rampFrames - rampFrames / 2) / 32768.0f;
    return channel == 0 ? value : -value;
}

juce::File writeRamp (const fs::path& path)
{
    juce::AudioBuffer<float> frames (2, rampFrames);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < rampFrames; ++i)
            frames.setSample (channel, i, ramp (channel, i));

    const juce::File file (path.string());
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        file.createOutputStream().release(), PacedAudioThread::sampleRate, 2, 16, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (frames, 0, rampFrames))
        ADD_FAILURE() << "could not write " << path;
    return file;
}

/** What the block path made of the played input: the mini-plugin's input is the host's input
    plus the test source from frame sourceFrom on (none when negative). */
struct Played
{
    const PacedAudioThread& audio;
    long sourceFrom = -1;

    float x (int channel, long frame) const
    {
        if (frame < 0)
            return 0.0f;
        const float in = audio.input ((int) (frame / n), channel, (int) (frame % n));
        return sourceFrom >= 0 && frame >= sourceFrom ? in + ramp (channel, frame - sourceFrom) : in;
    }

    /** Whether the block's output is the echo of x, exactly. */
    testing::AssertionResult echoed (int block) const
    {
        return compare (block, [this] (int channel, long frame) {
            return 0.5f * x (channel, frame) + 0.25f * x (channel, frame - echoDelay);
        });
    }

    /** Whether the block's output is x itself: the input with the source on it. */
    testing::AssertionResult bypassed (int block) const
    {
        return compare (block, [this] (int channel, long frame) { return x (channel, frame); });
    }

    template <typename Expected>
    testing::AssertionResult compare (int block, Expected expected) const
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
            {
                const long frame = (long) block * n + i;
                if (audio.output (block, channel, i) != expected (channel, frame))
                    return testing::AssertionFailure()
                        << "block " << block << ", frame " << i << ", channel " << channel << ": "
                        << audio.output (block, channel, i) << " instead of " << expected (channel, frame);
            }
        return testing::AssertionSuccess();
    }
};

/** Whether a take read back holds the blocks' output from block `first` on, each sample within
    the one 16-bit step the writer's truncation may take. */
testing::AssertionResult holdsOutput (const TestSupport::WaveReadBack& take, const PacedAudioThread& audio, int first)
{
    if (take.channels != 2 || take.sampleWidth != 2 || take.rate != 48000)
        return testing::AssertionFailure()
            << "format " << take.channels << " x " << take.sampleWidth << " bytes at " << take.rate;
    if (take.frames % n != 0 || first + take.frames / n > audio.blocksPlayed())
        return testing::AssertionFailure() << take.frames << " frames are not whole played blocks";

    for (int frame = 0; frame < take.frames; ++frame)
        for (int channel = 0; channel < 2; ++channel)
        {
            const double played = audio.output (first + frame / n, channel, frame % n) * 32768.0;
            const int sample = take.samples[(size_t) (2 * frame + channel)];
            if (std::abs (sample - played) > 1.0)
                return testing::AssertionFailure() << "frame " << frame << ", channel " << channel << " is " << sample
                                                   << "; the block played " << played;
        }
    return testing::AssertionSuccess();
}

/** The echo's response to a unit impulse on both channels, played through the headless
    block path (the default mini-plugin of the user's build folder, no window, no recorder)
    in blocks of 256 at 48 kHz. */
juce::AudioBuffer<float> offlineResponse (int frames)
{
    const auto build = fs::path (std::getenv ("HOME")) / "Documents" / "Vemra Projects" / "build";
    fs::create_directories (build);
    fs::copy_file (echoEffect(), build / "MyEffect.so", fs::copy_options::overwrite_existing);

    BlockPathFixture f { BlockPathFixture::RealHost {} };
    EXPECT_TRUE (f.processor.isPluginLoaded());
    f.prepare (PacedAudioThread::sampleRate, n);

    juce::AudioBuffer<float> response (2, frames);
    for (int first = 0; first < frames; first += n)
    {
        juce::AudioBuffer<float> block (2, n);
        block.clear();
        if (first == 0)
            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, 0, 1.0f);
        f.process (block);
        for (int channel = 0; channel < 2; ++channel)
            response.copyFrom (channel, first, block, channel, 0, juce::jmin (n, frames - first));
    }
    return response;
}

class TransportTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (fs::exists (echo)); }

    /** Waits for blocks until the recorder reaches the state (at most 2,000 blocks). */
    static bool waitForRecorderState (TransportWindow& w, int state)
    {
        for (int i = 0; i < 2000 && w.processor.getRecorderState() != state; ++i)
            w.audio->waitForBlocks (1);
        return w.processor.getRecorderState() == state;
    }

    // Built before TMPDIR points at the test's own area, which goes with the test.
    const fs::path echo = echoEffect();
    EmptyUserFolders folders;
    OwnTemporaryArea temporary;
};
} // namespace

TEST_F (TransportTest, StartStopAndBypassChangeWhatTheBlockPathOutputs)
{
    TransportWindow w;
    ASSERT_TRUE (w.loadEcho());
    ASSERT_TRUE (w.processor.loadTestFile (writeRamp (temporary.folder.path() / "ramp.wav").getFullPathName()));
    auto& audio = w.play();
    audio.setSounding (true);
    Played played { audio };

    // Stopped: the echo of the host's input alone.
    const int before = audio.waitForBlocks (4) - 1;
    EXPECT_TRUE (played.echoed (before));

    // Start: the source plays from its first frame, on top of the input, into the echo. It
    // comes in with the block under way at the press or a later one.
    const int pressed = audio.blocksPlayed();
    w.click (B::startButton);
    EXPECT_TRUE (w.button (B::startButton).getToggleState());
    audio.waitForBlocks (4);
    for (int block = pressed; block < audio.blocksPlayed() && played.sourceFrom < 0; ++block)
        if (! played.echoed (block))
            played.sourceFrom = (long) block * n;
    ASSERT_GE (played.sourceFrom, 0) << "Start changed nothing";
    for (int block = (int) (played.sourceFrom / n); block < audio.blocksPlayed(); ++block)
        ASSERT_TRUE (played.echoed (block));

    // Bypass: the echo is not called, and out comes the input plus the source, exactly.
    w.click (B::bypassButton);
    EXPECT_TRUE (w.processor.isBypassed());
    EXPECT_TRUE (w.button (B::bypassButton).getToggleState());
    const int bypassed = audio.blocksPlayed() + 1; // every block from here on saw the flag
    audio.waitForBlocks (bypassed + 3 - audio.blocksPlayed());
    for (int block = bypassed; block < bypassed + 3; ++block)
        ASSERT_TRUE (played.bypassed (block));

    // Bypass off: the echo again, once its line holds what it was given since.
    w.click (B::bypassButton);
    EXPECT_FALSE (w.processor.isBypassed());
    EXPECT_FALSE (w.button (B::bypassButton).getToggleState());
    const int resumed = audio.blocksPlayed() + 1 + 2;
    audio.waitForBlocks (resumed + 2 - audio.blocksPlayed());
    for (int block = resumed; block < resumed + 2; ++block)
        ASSERT_TRUE (played.echoed (block));

    // Stop: the source fades out over the block it waited for; the echo of the input alone.
    w.click (B::stopButton);
    EXPECT_FALSE (w.button (B::startButton).getToggleState());
    EXPECT_FALSE (w.processor.isTestSourcePlaying());
    played.sourceFrom = -1;
    const int stopped = audio.blocksPlayed() + 1 + 2;
    audio.waitForBlocks (stopped + 2 - audio.blocksPlayed());
    for (int block = stopped; block < stopped + 2; ++block)
        ASSERT_TRUE (played.echoed (block));

    audio.stop();
    EXPECT_EQ (w.processor.getBlocksLeftAsPassed(), 0u) << "every block went through the block path";
}

TEST_F (TransportTest, ATakeSavedThroughTheDialogHoldsTheBlockOutputFromTheFirstSoundingBlockOn)
{
    TransportWindow w;
    ASSERT_TRUE (w.loadEcho());
    auto& audio = w.play();
    audio.waitForBlocks (3);

    w.click (B::recordButton);
    EXPECT_TRUE (w.button (B::recordButton).getToggleState());
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "RecordedOutput.wav" });
    EXPECT_EQ (w.editor->getRecordingFile().getFullPathName().toStdString(),
               (temporary.recordings() / "RecordedOutput.wav").string());
    audio.waitForBlocks (3);
    EXPECT_EQ (w.processor.getRecorderState(), 1) << "armed: silence is not recorded";

    audio.setSounding (true);
    audio.waitForBlocks (40);
    w.click (B::stopButton);
    const int stoppedAt = audio.blocksPlayed();
    EXPECT_FALSE (w.button (B::recordButton).getToggleState());
    EXPECT_EQ (w.editor->getRecordingFile(), juce::File());
    EXPECT_EQ (w.processor.getRecorderState(), 0);

    ASSERT_EQ (w.dialogs->questions.size(), 1u);
    EXPECT_EQ (w.dialogs->questions[0].title, "Save Recording...");
    EXPECT_EQ (w.dialogs->questions[0].patterns, "*.wav");
    EXPECT_EQ (w.dialogs->questions[0].start, juce::File()) << "no save to remember yet";
    const auto target = temporary.folder.path() / "Takes" / "take.wav";
    fs::create_directories (target.parent_path());
    w.dialogs->answer (juce::File (target.string()));

    EXPECT_TRUE (w.dialogs->warnings.isEmpty()) << w.dialogs->warnings.joinIntoString ("\n");
    EXPECT_EQ (w.dialogs->shown, juce::StringArray (target.string().c_str())) << "the saved file is shown";
    EXPECT_TRUE (temporary.recordingNames().empty()) << "the temporary take went once saved";

    const auto take = TestSupport::readWithPython (target);
    ASSERT_EQ ((int) take.samples.size(), 2 * take.frames);
    EXPECT_GE (take.frames / n, 39) << "the blocks from the first sounding one to the stop";
    EXPECT_LE (audio.firstSoundingBlock() + take.frames / n, stoppedAt + 1);
    EXPECT_TRUE (holdsOutput (take, audio, audio.firstSoundingBlock()));

    // The next save starts where this one went.
    w.click (B::recordButton);
    w.click (B::recordButton);
    ASSERT_EQ (w.dialogs->questions.size(), 1u);
    EXPECT_EQ (w.dialogs->questions[0].start.getFullPathName().toStdString(), target.parent_path().string());
    w.dialogs->answer ({});
}

struct SaveCase
{
    const char* what;
    std::function<fs::path (const fs::path& place)> makeTarget;
    bool removeTheTakeFirst;
    bool saved;
    const char* targetAfter; // the target's content afterwards, when it is a file not saved over
};

void PrintTo (const SaveCase& c, std::ostream* out) { *out << c.what; }

class SavingATakeTest : public TransportTest, public testing::WithParamInterface<SaveCase>
{};

// A save that fails keeps the take (when it is still there) and says where; an existing file
// at the target is only ever replaced by a whole copy.
TEST_P (SavingATakeTest, KeepsOrDeletesTheTemporaryTakeAndTheTargetAsTheAnswerRequires)
{
    const auto& c = GetParam();
    TransportWindow w;
    ASSERT_TRUE (w.loadEcho());
    auto& audio = w.play();
    audio.setSounding (true);
    w.click (B::recordButton);
    audio.waitForBlocks (8);
    w.click (B::recordButton);
    audio.stop();
    const auto take = temporary.recordings() / "RecordedOutput.wav";
    ASSERT_TRUE (fs::exists (take));
    const auto place = temporary.folder.path() / "place";
    fs::create_directories (place);
    const auto target = c.makeTarget (place);
    const auto recorded = textOf (take);
    if (c.removeTheTakeFirst)
        fs::remove (take);

    w.dialogs->answer (target.empty() ? juce::File() : juce::File (target.string()));

    if (target.empty())
    {
        EXPECT_FALSE (fs::exists (take)) << "cancelled: the take is deleted";
        EXPECT_TRUE (w.dialogs->shown.isEmpty());
    }
    else if (c.saved)
    {
        EXPECT_FALSE (fs::exists (take));
        EXPECT_EQ (textOf (target), recorded) << "the whole take";
        EXPECT_GE (TestSupport::readWithPython (target).frames, 8 * n);
        EXPECT_EQ (w.dialogs->shown, juce::StringArray (target.string().c_str()));
    }
    else
    {
        ASSERT_EQ (w.dialogs->warnings.size(), 1);
        const auto warning = w.dialogs->warnings[0];
        EXPECT_TRUE (warning.startsWith ("Save Recording...: Could not save to location\n("
                                         + juce::String (target.string()) + ")."))
            << warning;
        EXPECT_EQ (fs::exists (take), ! c.removeTheTakeFirst);
        EXPECT_EQ (warning.contains ("The recording is kept in " + juce::String (take.string())), fs::exists (take))
            << warning;
        EXPECT_EQ (w.dialogs->shown,
                   fs::exists (take) ? juce::StringArray (take.string().c_str()) : juce::StringArray());
    }

    if (! c.saved && c.targetAfter != nullptr)
    {
        EXPECT_EQ (textOf (target), c.targetAfter);
    }
    if (c.saved || target.empty())
    {
        EXPECT_TRUE (w.dialogs->warnings.isEmpty()) << w.dialogs->warnings.joinIntoString ("\n");
    }
    EXPECT_EQ (fs::is_directory (target), c.what == std::string ("onto an existing folder"));
    for (const auto& entry : fs::directory_iterator (place))
        EXPECT_EQ (entry.path(), target) << "no staging file is left beside the target";
}

INSTANTIATE_TEST_SUITE_P (
    Answers, SavingATakeTest,
    testing::Values (SaveCase { "cancelled", [] (const fs::path&) { return fs::path(); }, false, false, nullptr },
                     SaveCase { "to a new file", [] (const fs::path& place) { return place / "take.wav"; }, false, true,
                                nullptr },
                     SaveCase { "over an existing file",
                                [] (const fs::path& place) {
    std::ofstream (place / "take.wav") << "the file saved before";
    return place / "take.wav";
                               },
                                false, true, nullptr },
                     // Renaming a file over a folder fails for every user, root included.
                     SaveCase { "onto an existing folder",
                                [] (const fs::path& place) {
    fs::create_directories (place / "Takes");
    return place / "Takes";
                               },
                                false, false, nullptr },
    SaveCase { "whose copy fails: the take was removed before the answer",
               [] (const fs::path& place) {
    std::ofstream (place / "take.wav") << "the file saved before";
    return place / "take.wav";
              },
               true, false, "the file saved before" }));

TEST_F (TransportTest, ATakeSavedOntoItsOwnTemporaryFileStaysThere)
{
    TransportWindow w;
    w.click (B::recordButton);
    w.click (B::recordButton);
    const auto take = temporary.recordings() / "RecordedOutput.wav";
    const auto recorded = textOf (take);

    w.dialogs->answer (juce::File (take.string()));

    EXPECT_EQ (textOf (take), recorded);
    EXPECT_TRUE (w.dialogs->warnings.isEmpty()) << w.dialogs->warnings.joinIntoString ("\n");
    EXPECT_EQ (w.dialogs->shown, juce::StringArray (take.string().c_str()));
}

TEST_F (TransportTest, TakesInARowAreNumberedAndTwoInstancesRecordIntoFilesOfTheirOwn)
{
    TransportWindow first, second;
    second.editor->setTopLeftPosition (700, 0); // side by side: a click lands in the window on top

    ASSERT_TRUE (first.loadEcho());
    ASSERT_TRUE (second.loadEcho());

    // A take stopped but not saved yet keeps its name: the next one counts on.
    first.click (B::recordButton);
    first.click (B::recordButton);
    first.click (B::recordButton);
    EXPECT_EQ (first.editor->getRecordingFile().getFileName(), "RecordedOutput (2).wav");
    second.click (B::recordButton);
    EXPECT_EQ (second.editor->getRecordingFile().getFileName(), "RecordedOutput (3).wav");
    EXPECT_EQ (temporary.recordingNames(),
               (std::vector<std::string> { "RecordedOutput (2).wav", "RecordedOutput (3).wav", "RecordedOutput.wav" }));

    // Both instances play and record at once, each into its own file.
    auto& firstAudio = first.play();
    auto& secondAudio = second.play();
    firstAudio.setSounding (true);
    secondAudio.setSounding (true);
    firstAudio.waitForBlocks (20);
    secondAudio.waitForBlocks (20);
    first.click (B::stopButton);
    second.click (B::stopButton);
    firstAudio.stop();
    secondAudio.stop();

    const auto firstTake = temporary.folder.path() / "first.wav";
    const auto secondTake = temporary.folder.path() / "second.wav";
    ASSERT_EQ (first.dialogs->questions.size(), 2u);
    ASSERT_EQ (second.dialogs->questions.size(), 1u);
    first.dialogs->answer ({}); // the first take, not kept
    first.dialogs->answer (juce::File (firstTake.string()));
    second.dialogs->answer (juce::File (secondTake.string()));

    EXPECT_TRUE (temporary.recordingNames().empty());
    const auto firstRead = TestSupport::readWithPython (firstTake);
    const auto secondRead = TestSupport::readWithPython (secondTake);
    EXPECT_GE (firstRead.frames / n, 19);
    EXPECT_GE (secondRead.frames / n, 19);
    EXPECT_TRUE (holdsOutput (firstRead, firstAudio, firstAudio.firstSoundingBlock()));
    EXPECT_TRUE (holdsOutput (secondRead, secondAudio, secondAudio.firstSoundingBlock()));
}

// A key's click or an accessibility action reaches the button without the mouse: each acts
// once, as the mouse's press does, and the release adds nothing.
TEST_F (TransportTest, EveryWayOfPressingAButtonActsOnce)
{
    TransportWindow w;
    auto& record = w.button (B::recordButton);

    // The mouse: its press acts at once, before the button comes up.
    auto* peer = w.editor->getPeer();
    const auto at = w.editor->getLocalPoint (&record, record.getLocalBounds().getCentre()).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "RecordedOutput.wav" });
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    dispatchPendingMessages();
    EXPECT_TRUE (record.getToggleState());
    EXPECT_TRUE (w.dialogs->questions.empty()) << "the release did not stop the take";

    // A key: JUCE flashes the button and clicks it.
    record.triggerClick();
    dispatchPendingMessages();
    EXPECT_FALSE (record.getToggleState());
    EXPECT_EQ (w.dialogs->questions.size(), 1u);
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "RecordedOutput.wav" }) << "not a second take";

    // An accessibility toggle flips the button first, then clicks it.
    auto* accessible = record.getAccessibilityHandler();
    ASSERT_NE (accessible, nullptr);
    ASSERT_TRUE (accessible->getActions().invoke (juce::AccessibilityActionType::toggle));
    dispatchPendingMessages();
    EXPECT_TRUE (record.getToggleState());
    EXPECT_EQ (w.editor->getRecordingFile().getFileName(), "RecordedOutput (2).wav");
    ASSERT_TRUE (accessible->getActions().invoke (juce::AccessibilityActionType::toggle));
    dispatchPendingMessages();
    EXPECT_FALSE (record.getToggleState());
    EXPECT_EQ (w.dialogs->questions.size(), 2u);

    // Two keys before the first flash is over: the second click comes without a "down".
    auto& bypass = w.button (B::bypassButton);
    bypass.triggerClick();
    bypass.triggerClick();
    dispatchPendingMessages();
    EXPECT_FALSE (w.processor.isBypassed()) << "on, then off";
    EXPECT_FALSE (bypass.getToggleState());

    for (size_t i = 0; i < 2; ++i)
        w.dialogs->answer ({});
}

struct RefusedStart
{
    const char* what;
    std::function<void (TransportWindow&, const OwnTemporaryArea&)> arrange;
    const char* because;
};

void PrintTo (const RefusedStart& c, std::ostream* out) { *out << c.what; }

class RefusedTakeTest : public TransportTest, public testing::WithParamInterface<RefusedStart>
{};

TEST_P (RefusedTakeTest, SaysWhyTurnsRecordOffAndLeavesNoFile)
{
    const auto& c = GetParam();
    TransportWindow w;
    c.arrange (w, temporary);

    const auto status = w.click (B::recordButton);

    EXPECT_FALSE (w.button (B::recordButton).getToggleState());
    EXPECT_EQ (w.editor->getRecordingFile(), juce::File());
    EXPECT_TRUE (status.startsWith ("NB: Could not record. ")) << status;
    EXPECT_TRUE (status.contains (c.because)) << status;
    EXPECT_TRUE (temporary.recordingNames().empty());
    EXPECT_EQ (w.processor.getRecorderState(), 0);
}

INSTANTIATE_TEST_SUITE_P (Causes, RefusedTakeTest,
                          testing::Values (RefusedStart { "before the host gave a sample rate",
                                                          [] (TransportWindow& w, const OwnTemporaryArea&) {
    w.processor.setRateAndBufferSizeDetails (0.0, 0);
                                                         },
                                                          "there is no sample rate to record at" },
                                           RefusedStart { "where the temporary folder is a file",
                                                          [] (TransportWindow&, const OwnTemporaryArea& area) {
    std::ofstream (area.recordings()) << "not a folder";
                                                         },
                                                          "exists but is not a folder owned by this user" }));

TEST_F (TransportTest, AWindowThatClosesWhileRecordingStopsTheTakeAndKeepsItsFile)
{
    auto w = std::make_unique<TransportWindow>();
    w->click (B::recordButton);
    ASSERT_EQ (w->processor.getRecorderState(), 1);

    testing::internal::CaptureStdout();
    w->editor.reset();
    const auto said = testing::internal::GetCapturedStdout();
    EXPECT_EQ (w->processor.getRecorderState(), 0);
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "RecordedOutput.wav" });
    EXPECT_NE (said.find ((temporary.recordings() / "RecordedOutput.wav").string()), std::string::npos) << said;
}

using EditorTests::AttachedLiveSession;

struct ModePress
{
    const char* what;
    int mode;
    bool live;
    B::TransportButton slot;
    // Afterwards: the start and third buttons, the processor's flags, the status text.
    bool startOn, thirdOn, playing, restart, cycle, sourcePlaying;
    const char* status;
};

void PrintTo (const ModePress& c, std::ostream* out) { *out << c.what; }

class ModePressTest : public TransportTest, public testing::WithParamInterface<ModePress>
{};

// Each press after Start (the state the row is in while it plays), then a tick of the timer,
// which mirrors what runs: the buttons show what the press left.
TEST_P (ModePressTest, APressSetsTheProcessorsFlagsAndTheButtonsShowThem)
{
    const auto& c = GetParam();
    TransportWindow w (c.mode);
    // A stopping source waits for the block that fades it out. The instrument's block path
    // takes the song's flags at its next block (and ends this test's song of no length at
    // once), so its presses are read before any block.
    if ((c.mode & Engine::PluginAudioProcessor::modeInstrument) == 0)
        w.play();
    if (c.live)
        w.editor->getWorkspace().setLiveSession (std::make_shared<AttachedLiveSession>());
    if (c.slot != B::startButton)
        w.click (B::startButton);

    const auto status = w.click (c.slot);
    w.editor->timerCallback();

    EXPECT_EQ (w.button (B::startButton).getToggleState(), c.startOn);
    EXPECT_EQ (w.button (B::bypassButton).getToggleState(), c.thirdOn);
    EXPECT_EQ (w.processor.transportPlaying.load(), c.playing);
    EXPECT_EQ (w.processor.songRestart.load(), c.restart);
    EXPECT_EQ (w.processor.songCycle.load(), c.cycle);
    EXPECT_EQ (w.processor.isTestSourcePlaying(), c.sourcePlaying);
    EXPECT_FALSE (w.processor.isBypassed()) << "only the effect's bypass sets it";
    if (*c.status != 0)
    {
        EXPECT_EQ (status, c.status);
    }
    EXPECT_EQ (w.button (B::bypassButton).isVisible(), ! (c.mode & Engine::PluginAudioProcessor::modeSound));
    w.editor->getWorkspace().setLiveSession (nullptr);
}

constexpr int effect = Engine::PluginAudioProcessor::modeEffect;
constexpr int sound = Engine::PluginAudioProcessor::modeSound;
constexpr int instrument = Engine::PluginAudioProcessor::modeInstrument;

INSTANTIATE_TEST_SUITE_P (Modes, ModePressTest,
                          testing::Values (ModePress { "effect: Start plays the source", effect, false, B::startButton,
                                                       true, false, false, false, false, true, "" },
                                           ModePress { "effect: Stop", effect, false, B::stopButton, false, false,
                                                       false, false, false, false, "" },
                                           ModePress { "Sound: Start runs the Sound and plays the source", sound, false,
                                                       B::startButton, true, false, true, false, false, true, "" },
                                           ModePress { "Sound: Stop", sound, false, B::stopButton, false, false, false,
                                                       false, false, false, "" },
                                           ModePress { "Sound with a live session: no live build, so Start is refused",
                                                       sound, true, B::startButton, false, false, false, false, false,
                                                       false, "Build the live project before Start." },
                                           // The instrument has no source until a song brings its accompaniment.
                                           ModePress { "instrument: Play starts the song over", instrument, false,
                                                       B::startButton, true, false, true, true, false, false, "" },
                                           ModePress { "instrument: Cycle while playing", instrument, false,
                                                       B::bypassButton, true, true, true, true, true, false, "" },
                                           ModePress { "instrument: Stop", instrument, false, B::stopButton, false,
                                                       false, false, true, false, false, "" }));

TEST_F (TransportTest, CycleTurnsTheSongSliderIntoARangeAndBack)
{
    TransportWindow w (instrument);
    w.click (B::bypassButton);
    EXPECT_TRUE (w.processor.songCycle.load());
    EXPECT_EQ (w.editor->getSongSlider().getSliderStyle(), juce::Slider::ThreeValueHorizontal);
    w.click (B::bypassButton);
    EXPECT_FALSE (w.processor.songCycle.load());
    EXPECT_FALSE (w.button (B::bypassButton).getToggleState());
    EXPECT_EQ (w.editor->getSongSlider().getSliderStyle(), juce::Slider::LinearBar);
}

TEST_F (TransportTest, PlotMeasuresTheEchosImpulseResponseAndShowsItInTheImpulseTab)
{
    TransportWindow w;
    ASSERT_TRUE (w.loadEcho());
    w.button (B::startButton).setButtonText ("Plot"); // as the source chooser's impulse item sets it
    auto& audio = w.play();                           // silence: the response alone
    audio.waitForBlocks (2);

    EXPECT_EQ (w.click (B::startButton), "Recording impulse response...");
    EXPECT_TRUE (w.button (B::startButton).getToggleState());
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "ImpulseResponse.wav" });
    ASSERT_TRUE (waitForRecorderState (w, 5)) << "the measurement never ended";
    audio.stop();

    // The timer collects it: the file is read, plotted and deleted.
    w.editor->timerCallback();
    EXPECT_EQ (w.status(), "Recording impulse response... complete.");
    EXPECT_FALSE (w.button (B::startButton).getToggleState());
    EXPECT_EQ (w.processor.getRecorderState(), 0);
    EXPECT_TRUE (temporary.recordingNames().empty()) << "no temporary file is left";

    auto& panel = w.editor->getWorkspace();
    auto& plot = panel.getImpulsePlot();
    EXPECT_TRUE (w.editor->isCodeVisible());
    EXPECT_EQ (panel.getTabs().getCurrentTabName(), "Impulse");
    EXPECT_EQ (panel.getTabs().getCurrentContentComponent(), &plot);
    EXPECT_EQ (panel.getTabs().getTabBackgroundColour (panel.getTabs().getCurrentTabIndex()),
               juce::Colour (0xfff5f5f5));

    // Its points are the peaks of the offline response's chunks of two samples (the shortest
    // that leave at most 44,100 of a second and more), up to the end of the first second, as
    // 16-bit samples hold them.
    const auto& graph = plot.getGraph();
    ASSERT_EQ (graph.data.count, 2u);
    const int points = (int) graph.data.items[0].count;
    ASSERT_EQ (points, 24000);
    const auto offline = offlineResponse (2 * points);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& series = graph.data.items[channel];
        ASSERT_EQ ((int) series.count, points);
        for (int j = 0; j < points; ++j)
        {
            ASSERT_EQ (series.items[j].x, 2 * j / PacedAudioThread::sampleRate) << j;
            ASSERT_NEAR (series.items[j].y, offline.getMagnitude (channel, 2 * j, 2), 1.0 / 32768.0)
                << "point " << j << ", channel " << channel;
        }
        EXPECT_NEAR (series.items[0].y, 0.5, 1.0 / 32768.0) << "the direct sound";
        EXPECT_NEAR (series.items[echoDelay / 2].y, 0.25, 1.0 / 32768.0) << "the echo, 10 ms later";
    }
}

TEST_F (TransportTest, PlotAndRecordRefuseEachOtherAndASecondPlotMeasuresIntoANewFile)
{
    TransportWindow w;
    ASSERT_TRUE (w.loadEcho());
    w.button (B::startButton).setButtonText ("Plot");
    auto& audio = w.play();

    // Plot during a take would end it unsaved.
    w.click (B::recordButton);
    EXPECT_EQ (w.click (B::startButton), "Stop the recording before plotting an impulse response.");
    EXPECT_FALSE (w.button (B::startButton).getToggleState());
    EXPECT_EQ (w.processor.getRecorderState(), 1) << "the take goes on";
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "RecordedOutput.wav" });
    w.click (B::recordButton);
    w.dialogs->answer ({});

    // Record during a measurement likewise.
    w.click (B::startButton);
    EXPECT_EQ (w.click (B::recordButton), "Wait for the impulse response to finish before recording.");
    EXPECT_FALSE (w.button (B::recordButton).getToggleState());
    EXPECT_EQ (w.editor->getRecordingFile(), juce::File());
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "ImpulseResponse.wav" });

    // A second Plot starts over in a new file; the unfinished one goes.
    w.click (B::startButton);
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "ImpulseResponse (2).wav" });
    EXPECT_GE (w.processor.getRecorderState(), 3);
    ASSERT_TRUE (waitForRecorderState (w, 5));
    w.editor->timerCallback();
    EXPECT_TRUE (temporary.recordingNames().empty());

    // Stop ends a measurement and drops its file; a later one finds the tab it made.
    w.click (B::startButton);
    w.click (B::stopButton);
    EXPECT_EQ (w.processor.getRecorderState(), 0);
    EXPECT_FALSE (w.button (B::startButton).getToggleState());
    EXPECT_TRUE (temporary.recordingNames().empty());
    w.click (B::startButton);
    ASSERT_TRUE (waitForRecorderState (w, 5));
    w.editor->timerCallback();
    const auto tabNames = w.editor->getWorkspace().getTabs().getTabNames();
    EXPECT_EQ (std::count (tabNames.begin(), tabNames.end(), juce::String ("Impulse")), 1);
    audio.stop();
}

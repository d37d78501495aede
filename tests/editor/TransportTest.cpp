// The transport row on a real processor and window, with a known echo built by clang++-14
// and blocks played from a host's audio thread at 48 kHz: Start, Stop and Bypass change what
// the block path outputs; the buttons act once per press in every mode; Cycle turns the
// song slider into a range.
#include "TransportFixture.h"

#include "AttachedLiveSession.h"

namespace
{
using B = Ui::PluginAudioProcessorEditor;
using EditorTests::AttachedLiveSession;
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

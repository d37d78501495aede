// The processor's saved state: the names it keeps, what it holds, a restore that loads its
// mini-plugin or keeps the playing one, programs and parameters, a mode switch under a host's
// parameter calls, and the close request and mode messages.
#include "PluginStateFixture.h"

#include "engine/hosts/NullPlugin.h"
#include "engine/processor/PluginState.h"
#include "BlockPathFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The expected names show the rules at work. Spaces, brackets, '.', '%' and '!' are dropped, and
// only letters, digits, '_', '-' and ':' are kept. A name is refused after stripping, so "ui
// Width" becomes the reserved "uiWidth" and yields nothing. The reserved check is case-sensitive,
// since "Plugin" passes. A result that starts with a digit, '-' or ':' gets a leading '_'.
TEST (PluginState, ControlNamesKeepLettersDigitsAndThreeMarksAndNeverTakeAReservedName)
{
    // Pairs of control name and the attribute name it must give, where an empty expected string
    // means the control gets no attribute at all.
    const std::pair<const char*, const char*> cases[] = {
        { "Cut off (Hz)", "CutoffHz" },
        { "%%%", "" },
        { "plugin", "" },
        { "ui Width", "" },
        { "belmor Mode!", "" },
        { "documentCloseToken", "" },
        { "Plugin", "Plugin" },
        { "Gr\xc3\xb6\xc3\x9f"
          "e_1-a:b",
          "Gre_1-a:b" },
        { "\xc3\x9f", "" },
        { "2nd.Gain", "_2ndGain" },
        { "-x", "_-x" },
        { ":x", "_:x" },
    };

    // Both sides go through fromUTF8, so the multi-byte inputs compare as characters. Streaming
    // name tags a failure with the input that caused it.
    for (auto& [name, expected] : cases)
        EXPECT_EQ (Engine::PluginState::attributeNameFor (juce::String::fromUTF8 (name)),
                   juce::String::fromUTF8 (expected))
            << name;
}

// A single inner backslash and inner spaces pass, as do characters beyond ASCII. A forward slash,
// "..", a leading '~', a leading or trailing backslash, a doubled backslash, a drive prefix, a
// tab, a leading space and '*' are all refused.
TEST (PluginState, OnlyBareNamesInTheBuildFolderAreMiniPluginNames)
{
    for (auto* name : { "MyEffect", "Pads\\Warm", "Sound 2", "B\xc3\xa4r" })
        EXPECT_TRUE (Engine::PluginState::isBareMiniPluginName (juce::String::fromUTF8 (name))) << name;

    // The empty name is among the refused ones, so an absent plugin attribute can never name a
    // mini-plugin.
    for (auto* name : { "", "../MyEffect", "..", "a..b", "/tmp/MyEffect", "sub/MyEffect", "~/MyEffect", "\\MyEffect",
                        "Pads\\", "Pads\\\\Warm", "C:\\MyEffect", "a\tb", " MyEffect", "My*Effect" })
        EXPECT_FALSE (Engine::PluginState::isBareMiniPluginName (juce::String::fromUTF8 (name))) << name;

    // 257 characters are refused; this only bounds the length from above and says nothing about
    // 256.
    EXPECT_FALSE (Engine::PluginState::isBareMiniPluginName (juce::String::repeatedString ("a", 257)));
}

//==============================================================================

TEST_F (ProcessorState, TheStateHoldsTheReservedAttributesAndOneValuePerNamedControl)
{
    // The RESERVED_NAMES build names its controls so that some clash with the reserved attributes
    // and one keeps no character at all.
    StateUser user ({ "-DRESERVED_NAMES" });
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    ASSERT_TRUE (processor.getPlugin()->isLoaded());
    processor.setParameter (0, 0.25f);
    processor.setParameter (2, 0.9f); // the control named "plugin"

    // parse is checked for null first, so a state that is not XML fails here rather than crashing
    // on the attribute reads below.
    const auto state = parse (stateOf (processor));
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->hasTagName ("MYPLUGINSETTINGS"));
    EXPECT_EQ (state->getStringAttribute ("plugin"), "MyEffect");
    EXPECT_EQ (state->getIntAttribute ("uiWidth"), processor.uiWidth);
    EXPECT_EQ (state->getIntAttribute ("belmorMode"), 0);
    EXPECT_EQ (state->getIntAttribute ("documentCloseAllowed"), 0);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("Gain"), 0.25);
    // The attribute holds the host-side normalised value, not the control's own. The default of
    // 1000 in a 20..20000 range gives (1000 - 20) / 19980, about 0.049.
    EXPECT_FLOAT_EQ ((float) state->getDoubleAttribute ("CutoffHz"), (1000.0f - 20.0f) / 19980.0f);

    // Attributes in the order written; the controls named like reserved ones and the one
    // whose name keeps nothing are not among them.
    juce::StringArray names;
    for (int i = 0; i < state->getNumAttributes(); ++i)
        names.add (state->getAttributeName (i));
    // The six reserved attributes come first, in this fixed order, and then the named controls
    // follow in index order.
    EXPECT_EQ (names,
               juce::StringArray ({ "uiWidth", "uiHeight", "plugin", "belmorMode", "documentCloseToken",
                                    "documentCloseAllowed", "Gain", "CutoffHz" }));

    // Nor is such a control read back from a state that holds the reserved attribute.
    restore (processor, blobOf ("<MYPLUGINSETTINGS plugin=\"MyEffect\" uiWidth=\"1\" Gain=\"1\"/>"));
    // Control 2 keeps 0.9 because the blob's plugin attribute is not applied to it. Control 3,
    // which the blob does not name, keeps 0.5. Gain takes 1 from the blob, and uiWidth takes 1 as
    // written.
    EXPECT_FLOAT_EQ (processor.getParameter (2), 0.9f);
    EXPECT_FLOAT_EQ (processor.getParameter (3), 0.5f);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 1.0f);
    EXPECT_EQ (processor.uiWidth, 1);
}

TEST_F (ProcessorState, ControlsNamedBeyondAsciiOrStartingWithADigitSurviveASaveAndRestore)
{
    // The reading side must not depend on the host's locale: this process runs in the C one.
    StateUser user ({ "-DUNUSUAL_NAMES" });
    Engine::PluginAudioProcessor saved (Engine::PluginAudioProcessor::modeEffect);
    ASSERT_TRUE (saved.getPlugin()->isLoaded());
    // This control's attribute begins with '_' plus a digit, and control 3's name holds characters
    // beyond ASCII. Both must be found again when the state is read back.
    ASSERT_EQ (saved.getParameterName (4), "2nd Gain");
    saved.setParameter (0, 0.75f);
    saved.setParameter (3, 0.25f);
    saved.setParameter (4, 0.125f);
    // An arbitrary width that no default would produce, so that only a real restore can bring it
    // back.
    saved.uiWidth = 777;

    const auto state = stateOf (saved);
    ASSERT_NE (parse (state), nullptr);

    // A second processor with the same mini-plugin gets its values only through the saved blob.
    Engine::PluginAudioProcessor restored (Engine::PluginAudioProcessor::modeEffect);
    restore (restored, state);
    EXPECT_EQ (restored.uiWidth, 777);
    EXPECT_FLOAT_EQ (restored.getParameter (0), 0.75f);
    EXPECT_FLOAT_EQ (restored.getParameter (3), 0.25f);
    EXPECT_FLOAT_EQ (restored.getParameter (4), 0.125f);
}

TEST_F (ProcessorState, ARestoredStateLoadsItsMiniPluginFromTheBuildFolderAndSetsItsValues)
{
    StateUser user;
    // Other is built into the build folder beside the default MyEffect, and with the
    // RESERVED_NAMES controls, so it can be told apart from MyEffect.
    user.build ("Other", "StateEffect.cpp", { "-DRESERVED_NAMES" });
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);

    // The plugin attribute makes the restore load Other in place of what is playing, and the
    // control values are then set on Other.
    restore (processor,
             blobOf ("<MYPLUGINSETTINGS uiWidth=\"640\" uiHeight=\"480\" plugin=\"Other\" belmorMode=\"0\" "
                     "Gain=\"0.75\" CutoffHz=\"0.5\"/>"));
    EXPECT_EQ (processor.getPluginName(), "Other");
    EXPECT_TRUE (processor.getPlugin()->isLoaded());
    EXPECT_EQ (processor.getPlugin()->getStatus().getName(), "Other");
    // Only the RESERVED_NAMES build has a control named "plugin", so this shows that Other's
    // controls are the ones now in use.
    EXPECT_EQ (processor.getPlugin()->getControlName (2), "plugin") << "the Other build's controls";
    EXPECT_EQ (processor.uiWidth, 640);
    EXPECT_EQ (processor.uiHeight, 480);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.75f);
    // getControlValue with false gives the control's own scale: 0.5 maps to 20 + 0.5 * 19980 =
    // 10010.
    EXPECT_FLOAT_EQ (processor.getControlValue (1, false), 20.0f + 0.5f * 19980.0f);
}

TEST_F (ProcessorState, ARestoredStateWhoseMiniPluginIsMissingKeepsThePlayingOneAndSaysWhatIsMissing)
{
    StateUser user;
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    // MyEffect is loaded explicitly, so the failed restore has a known mini-plugin to keep.
    ASSERT_TRUE (processor.loadPlugin ("MyEffect", true));

    restore (processor, blobOf ("<MYPLUGINSETTINGS plugin=\"Gone\" Gain=\"0.25\"/>"));
    EXPECT_TRUE (processor.getPlugin()->isLoaded()) << "the playing mini-plugin is not unloaded";
    EXPECT_EQ (processor.getPlugin()->getStatus().getName(), "MyEffect");
    EXPECT_EQ (processor.getPluginName(), "MyEffect") << "a later save names what plays";
    // The message names the file the restore looked for, which is the bare name plus ".so" in the
    // build folder.
    EXPECT_EQ (processor.getConsoleQueue().take().toStdString(),
               "NB: the restored state names Gone, but " + (user.buildFolder / "Gone.so").string()
                   + " is missing; the loaded mini-plugin keeps playing.\n");
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.25f) << "the values still reach the playing one";
}

TEST_F (ProcessorState, ProgramsAreThePresetsAndParametersReachTheControls)
{
    StateUser user;
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);

    // Two presets; selecting program 1 sets control 0 to 2.0 and control 1 to 5000.
    EXPECT_EQ (processor.getNumPrograms(), 2);
    EXPECT_EQ (processor.getProgramName (1), "Double");
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (processor.getControlValue (0, false), 2.0f);
    EXPECT_FLOAT_EQ (processor.getControlValue (1, false), 5000.0f);

    // The host sees a fixed 128 parameters, whatever number of controls the mini-plugin has.
    EXPECT_EQ (processor.getNumParameters(), 128);
    EXPECT_EQ (processor.getParameterName (1), "Cut off (Hz)");
    processor.setParameter (0, 0.5f);
    // The text shows the normalised 0.50 handed in, while control 0 reads 1.0. So 0.5 lands
    // mid-range in control 0's 0..2 range.
    EXPECT_EQ (processor.getParameterText (0), "0.50");
    EXPECT_FLOAT_EQ (processor.getControlValue (0, false), 1.0f);

    // NaN and both infinities are ignored, so the last finite value, 0.5, remains.
    for (float hostile : { std::nanf (""), INFINITY, -INFINITY })
        processor.setParameter (0, hostile);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.5f);
    // 7.0 lies above the normalised range and is clamped, so control 0 reads its top value of 2.0.
    processor.setParameter (0, 7.0f);
    EXPECT_FLOAT_EQ (processor.getControlValue (0, false), 2.0f) << "held to the range";
}

/** A stand-in host whose control calls take a while and notice when the host is torn down
    under them, as a mode switch does. */
class SlowControlHost final : public Engine::NullPlugin
{
public:
    // dyingCalls is the test's counter, shared by every host the factory makes across the mode
    // switches.
    explicit SlowControlHost (std::atomic<int>& callsIntoADyingHost)
        : Engine::NullPlugin ("MyEffect", false, true), dyingCalls (callsIntoADyingHost)
    {}

    // dying is raised first, and the 300 µs sleep keeps the host alive but marked. Any control
    // call that is still inside, or that enters during this time, is then counted.
    ~SlowControlHost() override
    {
        dying = true;
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }

    int getNumControls() override { return 4; }
    float getControlValue (int, bool) override { return slowly (0.5f); }
    void setControlValue (int, float, bool) override { slowly (0.0f); }

private:
    // The 100 µs sleep widens each control call, so that it is likely to overlap a destruction if
    // the processor allows one.
    float slowly (float value)
    {
        std::this_thread::sleep_for (std::chrono::microseconds (100));
        if (dying)
            ++dyingCalls;
        return value;
    }

    std::atomic<int>& dyingCalls;
    // This flag is atomic because the destructor writes it on the test thread while the automation
    // thread reads it in slowly.
    std::atomic<bool> dying { false };
};

TEST_F (ProcessorState, HostParameterCallsFromAnotherThreadNeverReachAHostTornDownByAModeSwitch)
{
    std::atomic<int> dyingCalls { 0 };
    // The factory gives every host the processor makes a SlowControlHost, including the one made
    // at each mode switch.
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect, {}, [&] (const juce::String&) {
        return std::unique_ptr<Engine::IPlugin> (std::make_unique<SlowControlHost> (dyingCalls));
    });

    std::atomic<bool> done { false };
    // The loop plays host automation: it reads and writes every parameter back to back until done
    // is set.
    std::thread automation ([&] {
        while (! done)
            for (int i = 0; i < processor.getNumParameters(); ++i)
                processor.setParameter (i, processor.getParameter (i));
    });

    // 200 switches alternate between sound and effect, each tearing down one slow host while the
    // automation loop runs.
    for (int round = 0; round < 200; ++round)
        processor.setMode (round % 2 == 0 ? Engine::PluginAudioProcessor::modeSound
                                          : Engine::PluginAudioProcessor::modeEffect);

    done = true;
    automation.join();
    // Zero means that no control call ever ran inside a host whose destructor had started.
    EXPECT_EQ (dyingCalls.load(), 0);
}

TEST_F (ProcessorState, TheHostsCloseRequestIsAnsweredOnlyOnTheMessageThread)
{
    BlockPathFixture f;
    // Each question reaches the processor the way a host restores a state, as a blob carrying a
    // document message.
    const auto ask = [&] (const char* xml) { restore (f.processor, blobOf (xml)); };

    ask ("<VEMRABELMORDOCUMENT token=\"t1\" action=\"requestClose\"/>");
    EXPECT_EQ (f.processor.getDocumentCloseToken(), "t1");
    // With no editor there is no one to refuse, so the close is allowed at once.
    EXPECT_TRUE (f.processor.isDocumentCloseAllowed()) << "no window: nothing to ask";

    auto& window = f.openEditor();
    // The window will refuse, which is the only way the allowed flag can turn false on the message
    // thread.
    window.closeAnswer = false;
    ask ("<VEMRABELMORDOCUMENT token=\"t2\" action=\"requestClose\"/>");
    EXPECT_EQ (window.closeQuestions, 1);
    EXPECT_FALSE (f.processor.isDocumentCloseAllowed());
    // Because the window now agrees, any later refusal comes from the message itself and not from
    // the window.
    window.closeAnswer = true;

    // An action other than requestClose and an empty token are both refused without asking the
    // window, since closeQuestions stays at 1.
    for (auto* refused : { "<VEMRABELMORDOCUMENT token=\"t3\" action=\"close\"/>",
                           "<VEMRABELMORDOCUMENT token=\"\" action=\"requestClose\"/>" })
    {
        ask (refused);
        EXPECT_FALSE (f.processor.isDocumentCloseAllowed()) << refused;
    }

    // From another thread the token is recorded, but the window is not asked and the answer stays
    // no.
    std::thread worker ([&] { ask ("<VEMRABELMORDOCUMENT token=\"t4\" action=\"requestClose\"/>"); });
    worker.join();
    EXPECT_EQ (f.processor.getDocumentCloseToken(), "t4");
    EXPECT_FALSE (f.processor.isDocumentCloseAllowed());
    EXPECT_EQ (window.closeQuestions, 1) << "asked for t2 only, never from the worker";

    // A save carries the latest token and the refusal, even though that token was never put to the
    // window.
    const auto state = parse (stateOf (f.processor));
    EXPECT_EQ (state->getStringAttribute ("documentCloseToken"), "t4");
    EXPECT_EQ (state->getIntAttribute ("documentCloseAllowed"), 0);
}

TEST_F (ProcessorState, ModeMessagesSwitchOnlyWhileNoWindowIsOpen)
{
    BlockPathFixture f;
    // A mode message asking for 5 leaves mode 4, the value this processor reports.
    restore (f.processor, blobOf ("<VEMRABELMORMODE belmorMode=\"5\"/>"));
    EXPECT_EQ (f.processor.getMode(), 4);
    restore (f.processor, blobOf ("<VEMRABELMORMODE belmorMode=\"0\"/>"));
    EXPECT_EQ (f.processor.getMode(), 0);

    f.openEditor();
    // With an editor open, a settings blob still applies the window size but leaves the mode
    // alone.
    restore (f.processor, blobOf ("<MYPLUGINSETTINGS belmorMode=\"4\" uiWidth=\"321\" uiHeight=\"123\"/>"));
    EXPECT_EQ (f.processor.getMode(), 0);
    EXPECT_EQ (f.processor.uiWidth, 321);
    EXPECT_EQ (f.processor.uiHeight, 123);
}

//==============================================================================
// The round trip's second half: runs only in the fresh process the first half starts.

TEST_F (ProcessorState, TheInstrumentKeepsItsSynthHostWhateverModeAStateAsksAndRestoresTheRest)
{
    Engine::PluginAudioProcessor instrument (Engine::PluginAudioProcessor::modeInstrument);
    ASSERT_NE (dynamic_cast<Engine::SynthPlugin*> (instrument.getPlugin()), nullptr);

    // Each mode is tried, both above and below the instrument's own value, and none of them
    // switches it.
    for (const char* mode : { "4", "0", "5" })
    {
        SCOPED_TRACE (mode);
        restore (instrument,
                 blobOf (juce::String ("<MYPLUGINSETTINGS plugin=\"MySynth\" uiWidth=\"321\" belmorMode=\"") + mode
                         + "\"/>"));
        EXPECT_EQ (instrument.getMode(), Engine::PluginAudioProcessor::modeInstrument);
        EXPECT_EQ (instrument.getName(), "Synth Plugin");
        EXPECT_NE (dynamic_cast<Engine::SynthPlugin*> (instrument.getPlugin()), nullptr);
        EXPECT_EQ (instrument.uiWidth, 321);
    }

    // A direct mode switch is ignored as well, and the instrument's synth host stays.
    instrument.setMode (Engine::PluginAudioProcessor::modeSound);
    EXPECT_EQ (instrument.getMode(), Engine::PluginAudioProcessor::modeInstrument);
}
} // namespace

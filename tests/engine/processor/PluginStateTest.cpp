// The saved state, host parameters and programs: attribute names, the state a processor
// writes and restores, hostile blobs, the host's document messages, and the whole round
// trip through the real VST2 interface into a fresh instance in a fresh process.
#include "engine/processor/PluginAudioProcessor.h"
#include "engine/hosts/NullPlugin.h"
#include "engine/processor/PluginState.h"
#include "engine/hosts/SoundPlugin.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"
#include "support/Vst2TestHost.h"
#include "BlockPathFixture.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using TestSupport::AudioChannels;
using TestSupport::Vst2TestHost;

fs::path fixtureSource (const std::string& name)
{
    return TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / name;
}

fs::path effectBelmor() { return TestSupport::binaryFolder() / "plugins" / "Effect Belmor.so"; }

/** A user whose build folder holds MyEffect.so built from the state effect. */
class StateUser
{
public:
    explicit StateUser (std::vector<std::string> flags = {})
    {
        fs::create_directories (buildFolder);
        build ("MyEffect", "StateEffect.cpp", std::move (flags));
    }

    void build (const std::string& name, const std::string& source, std::vector<std::string> flags = {})
    {
        flags.push_back ("-O1");
        const auto result = TestSupport::buildSound (
            { { fixtureSource (source) }, {}, flags, buildFolder / (name + ".so") });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    EmptyUserFolders folders;
    fs::path buildFolder = folders.home() / "Documents" / "Vemra Projects" / "build";
};

std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& state)
{
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

juce::MemoryBlock blobOf (const juce::String& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
    return blob;
}

/** A blob as JUCE's wrapper frames it, around XML that its own parser could not even read
    to build one (the wrapper's magic number, the length of the text, the text, the terminator). */
juce::MemoryBlock framedBlob (const std::string& xml)
{
    juce::MemoryBlock blob;
    const std::uint32_t header[] = { 0x21324356, (std::uint32_t) xml.size() };
    blob.append (header, sizeof (header));
    blob.append (xml.data(), xml.size());
    blob.append ("\0", 1);
    return blob;
}

juce::MemoryBlock stateOf (Engine::PluginAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

void restore (Engine::PluginAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

AudioChannels testSignal (int frames)
{
    AudioChannels signal (2, std::vector<float> ((size_t) frames));
    for (int i = 0; i < frames; ++i)
    {
        signal[0][(size_t) i] = (float) std::sin (0.05 * i) + ((i / 37) % 2 == 0 ? 0.3f : -0.3f);
        signal[1][(size_t) i] = (float) std::cos (0.011 * i);
    }
    return signal;
}

/** Runs the signal through a resumed plug-in in blocks of 256 frames. */
AudioChannels play (Vst2TestHost& host, const AudioChannels& signal)
{
    AudioChannels output (2);
    const int frames = (int) signal[0].size();
    for (int start = 0; start < frames; start += 256)
    {
        AudioChannels block (2);
        for (int channel = 0; channel < 2; ++channel)
            block[(size_t) channel].assign (signal[(size_t) channel].begin() + start,
                                            signal[(size_t) channel].begin() + start + 256);
        auto out = host.process (block, 256);
        for (int channel = 0; channel < 2; ++channel)
            output[(size_t) channel].insert (output[(size_t) channel].end(), out[(size_t) channel].begin(),
                                             out[(size_t) channel].end());
    }
    return output;
}

void startPlaying (Vst2TestHost& host)
{
    host.open();
    host.setSampleRate (48000.0f);
    host.setBlockSize (256);
    host.resume();
}

//==============================================================================
TEST (PluginState, ControlNamesKeepLettersDigitsAndThreeMarksAndNeverTakeAReservedName)
{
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

    for (auto& [name, expected] : cases)
        EXPECT_EQ (Engine::PluginState::attributeNameFor (juce::String::fromUTF8 (name)),
                   juce::String::fromUTF8 (expected))
            << name;
}

TEST (PluginState, OnlyBareNamesInTheBuildFolderAreMiniPluginNames)
{
    for (auto* name : { "MyEffect", "Pads\\Warm", "Sound 2", "B\xc3\xa4r" })
        EXPECT_TRUE (Engine::PluginState::isBareMiniPluginName (juce::String::fromUTF8 (name))) << name;

    for (auto* name : { "", "../MyEffect", "..", "a..b", "/tmp/MyEffect", "sub/MyEffect", "~/MyEffect", "\\MyEffect",
                        "Pads\\", "Pads\\\\Warm", "C:\\MyEffect", "a\tb", " MyEffect", "My*Effect" })
        EXPECT_FALSE (Engine::PluginState::isBareMiniPluginName (juce::String::fromUTF8 (name))) << name;

    EXPECT_FALSE (Engine::PluginState::isBareMiniPluginName (juce::String::repeatedString ("a", 257)));
}

//==============================================================================
class ProcessorState : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (ProcessorState, TheStateHoldsTheReservedAttributesAndOneValuePerNamedControl)
{
    StateUser user ({ "-DRESERVED_NAMES" });
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    ASSERT_TRUE (processor.getPlugin()->isLoaded());
    processor.setParameter (0, 0.25f);
    processor.setParameter (2, 0.9f); // the control named "plugin"

    const auto state = parse (stateOf (processor));
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->hasTagName ("MYPLUGINSETTINGS"));
    EXPECT_EQ (state->getStringAttribute ("plugin"), "MyEffect");
    EXPECT_EQ (state->getIntAttribute ("uiWidth"), processor.uiWidth);
    EXPECT_EQ (state->getIntAttribute ("belmorMode"), 0);
    EXPECT_EQ (state->getIntAttribute ("documentCloseAllowed"), 0);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("Gain"), 0.25);
    EXPECT_FLOAT_EQ ((float) state->getDoubleAttribute ("CutoffHz"), (1000.0f - 20.0f) / 19980.0f);

    // Attributes in the order written; the controls named like reserved ones and the one
    // whose name keeps nothing are not among them.
    juce::StringArray names;
    for (int i = 0; i < state->getNumAttributes(); ++i)
        names.add (state->getAttributeName (i));
    EXPECT_EQ (names,
               juce::StringArray ({ "uiWidth", "uiHeight", "plugin", "belmorMode", "documentCloseToken",
                                    "documentCloseAllowed", "Gain", "CutoffHz" }));

    // Nor is such a control read back from a state that holds the reserved attribute.
    restore (processor, blobOf ("<MYPLUGINSETTINGS plugin=\"MyEffect\" uiWidth=\"1\" Gain=\"1\"/>"));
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
    ASSERT_EQ (saved.getParameterName (4), "2nd Gain");
    saved.setParameter (0, 0.75f);
    saved.setParameter (3, 0.25f);
    saved.setParameter (4, 0.125f);
    saved.uiWidth = 777;

    const auto state = stateOf (saved);
    ASSERT_NE (parse (state), nullptr);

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
    user.build ("Other", "StateEffect.cpp", { "-DRESERVED_NAMES" });
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);

    restore (processor,
             blobOf ("<MYPLUGINSETTINGS uiWidth=\"640\" uiHeight=\"480\" plugin=\"Other\" belmorMode=\"0\" "
                     "Gain=\"0.75\" CutoffHz=\"0.5\"/>"));
    EXPECT_EQ (processor.getPluginName(), "Other");
    EXPECT_TRUE (processor.getPlugin()->isLoaded());
    EXPECT_EQ (processor.getPlugin()->getStatus().getName(), "Other");
    EXPECT_EQ (processor.getPlugin()->getControlName (2), "plugin") << "the Other build's controls";
    EXPECT_EQ (processor.uiWidth, 640);
    EXPECT_EQ (processor.uiHeight, 480);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.75f);
    EXPECT_FLOAT_EQ (processor.getControlValue (1, false), 20.0f + 0.5f * 19980.0f);
}

TEST_F (ProcessorState, ARestoredStateWhoseMiniPluginIsMissingKeepsThePlayingOneAndSaysWhatIsMissing)
{
    StateUser user;
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    ASSERT_TRUE (processor.loadPlugin ("MyEffect", true));

    restore (processor, blobOf ("<MYPLUGINSETTINGS plugin=\"Gone\" Gain=\"0.25\"/>"));
    EXPECT_TRUE (processor.getPlugin()->isLoaded()) << "the playing mini-plugin is not unloaded";
    EXPECT_EQ (processor.getPlugin()->getStatus().getName(), "MyEffect");
    EXPECT_EQ (processor.getPluginName(), "MyEffect") << "a later save names what plays";
    EXPECT_EQ (processor.getConsoleQueue().take().toStdString(),
               "NB: the restored state names Gone, but " + (user.buildFolder / "Gone.so").string()
                   + " is missing; the loaded mini-plugin keeps playing.\n");
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.25f) << "the values still reach the playing one";
}

TEST_F (ProcessorState, ProgramsAreThePresetsAndParametersReachTheControls)
{
    StateUser user;
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);

    EXPECT_EQ (processor.getNumPrograms(), 2);
    EXPECT_EQ (processor.getProgramName (1), "Double");
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (processor.getControlValue (0, false), 2.0f);
    EXPECT_FLOAT_EQ (processor.getControlValue (1, false), 5000.0f);

    EXPECT_EQ (processor.getNumParameters(), 128);
    EXPECT_EQ (processor.getParameterName (1), "Cut off (Hz)");
    processor.setParameter (0, 0.5f);
    EXPECT_EQ (processor.getParameterText (0), "0.50");
    EXPECT_FLOAT_EQ (processor.getControlValue (0, false), 1.0f);

    for (float hostile : { std::nanf (""), INFINITY, -INFINITY })
        processor.setParameter (0, hostile);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.5f);
    processor.setParameter (0, 7.0f);
    EXPECT_FLOAT_EQ (processor.getControlValue (0, false), 2.0f) << "held to the range";
}

/** A stand-in host whose control calls take a while and notice when the host is torn down
    under them, as a mode switch does. */
class SlowControlHost final : public Engine::NullPlugin
{
public:
    explicit SlowControlHost (std::atomic<int>& callsIntoADyingHost)
        : Engine::NullPlugin ("MyEffect", false, true), dyingCalls (callsIntoADyingHost)
    {}

    ~SlowControlHost() override
    {
        dying = true;
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }

    int getNumControls() override { return 4; }
    float getControlValue (int, bool) override { return slowly (0.5f); }
    void setControlValue (int, float, bool) override { slowly (0.0f); }

private:
    float slowly (float value)
    {
        std::this_thread::sleep_for (std::chrono::microseconds (100));
        if (dying)
            ++dyingCalls;
        return value;
    }

    std::atomic<int>& dyingCalls;
    std::atomic<bool> dying { false };
};

TEST_F (ProcessorState, HostParameterCallsFromAnotherThreadNeverReachAHostTornDownByAModeSwitch)
{
    std::atomic<int> dyingCalls { 0 };
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect, {}, [&] (const juce::String&) {
        return std::unique_ptr<Engine::IPlugin> (std::make_unique<SlowControlHost> (dyingCalls));
    });

    std::atomic<bool> done { false };
    std::thread automation ([&] {
        while (! done)
            for (int i = 0; i < processor.getNumParameters(); ++i)
                processor.setParameter (i, processor.getParameter (i));
    });

    for (int round = 0; round < 200; ++round)
        processor.setMode (round % 2 == 0 ? Engine::PluginAudioProcessor::modeSound
                                          : Engine::PluginAudioProcessor::modeEffect);

    done = true;
    automation.join();
    EXPECT_EQ (dyingCalls.load(), 0);
}

TEST_F (ProcessorState, HostileBlobsRestoreSafely)
{
    StateUser user;
    const auto outside = user.folders.home() / "evil";
    const auto marker = user.folders.home() / "opened";
    user.build ("../../evil", "StateEffect.cpp", { "-DMARKER_FILE=\"" + marker.string() + "\"" });
    ASSERT_TRUE (fs::exists (user.folders.home() / "Documents" / "evil.so"));
    fs::copy_file (user.folders.home() / "Documents" / "evil.so", outside.string() + ".so");
    fs::remove (marker);

    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    processor.setParameter (0, 0.25f);
    processor.uiWidth = 500;
    const auto before = stateOf (processor);

    juce::MemoryBlock truncated = blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"MyEffect\" Gain=\"1\"/>");
    truncated.setSize (truncated.getSize() - 5);
    juce::MemoryBlock padded = blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"MyEffect\"/>");
    padded.append ("\0\0\0\0", 4);
    juce::MemoryBlock hugeLength = blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\"/>");
    static_cast<std::uint32_t*> (hugeLength.getData())[1] = 0x7fffffff;

    // Framed as text: JUCE's own parser takes minutes over so many attributes.
    std::string manyAttributes = "<MYPLUGINSETTINGS plugin=\"MyEffect\"";
    for (int i = 0; i < 60000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"0.5\"";
    manyAttributes += "/>";

    std::mt19937 random (40);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random();
    juce::MemoryBlock noiseWithHeader = noise;
    static_cast<std::uint32_t*> (noiseWithHeader.getData())[0] = 0x21324356;
    static_cast<std::uint32_t*> (noiseWithHeader.getData())[1] = (std::uint32_t) noise.getSize() - 9;
    noiseWithHeader[noise.getSize() - 1] = 0;

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool refusesName;
    };
    const Case cases[] = {
        { "a relative escape", blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"../../evil\"/>"), true },
        { "an absolute path",
          blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"" + juce::String (outside.string()) + "\"/>"), true },
        { "a home path", blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"~/evil\"/>"), true },
        { "a subfolder", blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"x/../../../evil\"/>"), true },
        { "a size that is no number", blobOf ("<MYPLUGINSETTINGS uiWidth=\"wide\" Gain=\"1\"/>"), false },
        { "a huge size", blobOf ("<MYPLUGINSETTINGS uiWidth=\"99999999\" Gain=\"1\"/>"), false },
        { "a mode that is no number", blobOf ("<MYPLUGINSETTINGS belmorMode=\"4x\" Gain=\"1\"/>"), false },
        { "a mode message with a mode that is no number", blobOf ("<VEMRABELMORMODE belmorMode=\"nan\"/>"), false },
        { "a huge attribute count", framedBlob (manyAttributes), false },
        { "a cut blob", truncated, false },
        { "a padded blob", padded, false },
        { "a claimed length of 2 GB", hugeLength, false },
        { "2 MB", juce::MemoryBlock (2 << 20, true), false },
        { "random bytes", noise, false },
        { "random bytes behind a header", noiseWithHeader, false },
        { "another element", blobOf ("<OTHER uiWidth=\"9\" plugin=\"Other\"/>"), false },
        { "nothing", juce::MemoryBlock(), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.clearPluginStatus();
        restore (processor, c.blob);

        EXPECT_EQ (stateOf (processor), before);
        EXPECT_TRUE (processor.getPlugin()->isLoaded());
        EXPECT_EQ (processor.getPluginStatusCode(), c.refusesName ? Engine::statusLoadFailed : Engine::statusOk);
        EXPECT_FALSE (fs::exists (marker)) << "the library outside the build folder was opened";
    }

    // Values that are no finite number keep the control's value; the rest is restored.
    restore (processor,
             blobOf ("<MYPLUGINSETTINGS uiWidth=\"600\" plugin=\"MyEffect\" Gain=\"nan\" CutoffHz=\"inf\"/>"));
    EXPECT_EQ (processor.uiWidth, 600);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.25f);
    EXPECT_FLOAT_EQ (processor.getControlValue (1, false), 1000.0f);
    restore (processor, blobOf ("<MYPLUGINSETTINGS plugin=\"MyEffect\" Gain=\"1e999\" CutoffHz=\"-3\"/>"));
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.25f);
    EXPECT_FLOAT_EQ (processor.getControlValue (1, false), 20.0f) << "held to [0, 1]";
}

std::string nested (int levels, const std::string& open, const std::string& close)
{
    std::string xml;
    for (int i = 0; i < levels; ++i)
        xml += open;
    for (int i = 0; i < levels; ++i)
        xml += close;
    return xml;
}

TEST (PluginState, AStateThatCouldNestDeeperOrHoldMoreAttributesThanAnyWeWriteIsRefusedBeforeItsXmlIsParsed)
{
    // 30,000 levels in 210 KB: under the size cap, and deep enough to overflow the stack of
    // a recursive parser.
    const auto deep = nested (30000, "<a>", "</a>");
    ASSERT_LT (deep.size() + 9, (size_t) Engine::PluginState::maxStateBytes);

    struct Case
    {
        const char* what;
        std::string xml;
        const char* reason = "more than 64 elements";
    };
    const Case cases[] = {
        { "plain nesting", deep },
        { "nesting under our own element", "<MYPLUGINSETTINGS>" + deep + "</MYPLUGINSETTINGS>" },
        { "nesting whose closing marks hide in attribute values", nested (30000, "<a b=\"/>\" c='/>'>", "</a>") },
        { "nesting between comments and character data", nested (10000, "<!-- <x/> --><a><![CDATA[</a>]]>", "</a>") },
        { "unclosed nesting", nested (30000, "<a>", "") },
        { "nesting that a document type's entity would expand",
          "<!DOCTYPE a [<!ENTITY e \"<a>&e;</a>\">]><MYPLUGINSETTINGS>&e;</MYPLUGINSETTINGS>", "document type" },
        // JUCE's parser walks the attributes before each one it adds: this one would take minutes.
        { "60,000 attributes", [] {
             std::string xml = "<MYPLUGINSETTINGS";
             for (int i = 0; i < 60000; ++i)
                 xml += " a" + std::to_string (i) + "=\"0.5\"";
             return xml + "/>";
         }(),
          "more than 4096 attributes" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto blob = framedBlob (c.xml);
        juce::String problem;
        EXPECT_EQ (Engine::PluginState::read (blob.getData(), (int) blob.getSize(), problem), nullptr);
        EXPECT_TRUE (problem.contains (c.reason)) << problem;
    }

    // What we write, and a little nesting, still reads.
    for (const auto& xml : { std::string ("<MYPLUGINSETTINGS uiWidth=\"9\" a=\"&lt;b&gt;\"/>"),
                             "<MYPLUGINSETTINGS>" + nested (20, "<a x=\"1\">", "</a>") + "</MYPLUGINSETTINGS>" })
    {
        const auto blob = framedBlob (xml);
        juce::String problem;
        EXPECT_NE (Engine::PluginState::read (blob.getData(), (int) blob.getSize(), problem), nullptr)
            << xml << problem;
    }
}

TEST_F (ProcessorState, ADeeplyNestedStateIsIgnoredWithTheUsualLine)
{
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    processor.uiWidth = 500;
    const auto before = stateOf (processor);

    const auto blob = framedBlob ("<MYPLUGINSETTINGS uiWidth=\"9\">" + nested (30000, "<a>", "</a>")
                                  + "</MYPLUGINSETTINGS>");
    testing::internal::CaptureStdout();
    restore (processor, blob);
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_NE (printed.find ("Ignored a saved state: it holds more than 64 elements"), std::string::npos) << printed;
    EXPECT_EQ (stateOf (processor), before);
}

TEST_F (ProcessorState, TheHostsCloseRequestIsAnsweredOnlyOnTheMessageThread)
{
    BlockPathFixture f;
    const auto ask = [&] (const char* xml) { restore (f.processor, blobOf (xml)); };

    ask ("<VEMRABELMORDOCUMENT token=\"t1\" action=\"requestClose\"/>");
    EXPECT_EQ (f.processor.getDocumentCloseToken(), "t1");
    EXPECT_TRUE (f.processor.isDocumentCloseAllowed()) << "no window: nothing to ask";

    auto& window = f.openEditor();
    window.closeAnswer = false;
    ask ("<VEMRABELMORDOCUMENT token=\"t2\" action=\"requestClose\"/>");
    EXPECT_EQ (window.closeQuestions, 1);
    EXPECT_FALSE (f.processor.isDocumentCloseAllowed());
    window.closeAnswer = true;

    for (auto* refused : { "<VEMRABELMORDOCUMENT token=\"t3\" action=\"close\"/>",
                           "<VEMRABELMORDOCUMENT token=\"\" action=\"requestClose\"/>" })
    {
        ask (refused);
        EXPECT_FALSE (f.processor.isDocumentCloseAllowed()) << refused;
    }

    std::thread worker ([&] { ask ("<VEMRABELMORDOCUMENT token=\"t4\" action=\"requestClose\"/>"); });
    worker.join();
    EXPECT_EQ (f.processor.getDocumentCloseToken(), "t4");
    EXPECT_FALSE (f.processor.isDocumentCloseAllowed());
    EXPECT_EQ (window.closeQuestions, 1) << "asked for t2 only, never from the worker";

    const auto state = parse (stateOf (f.processor));
    EXPECT_EQ (state->getStringAttribute ("documentCloseToken"), "t4");
    EXPECT_EQ (state->getIntAttribute ("documentCloseAllowed"), 0);
}

TEST_F (ProcessorState, ModeMessagesSwitchOnlyWhileNoWindowIsOpen)
{
    BlockPathFixture f;
    restore (f.processor, blobOf ("<VEMRABELMORMODE belmorMode=\"5\"/>"));
    EXPECT_EQ (f.processor.getMode(), 4);
    restore (f.processor, blobOf ("<VEMRABELMORMODE belmorMode=\"0\"/>"));
    EXPECT_EQ (f.processor.getMode(), 0);

    f.openEditor();
    restore (f.processor, blobOf ("<MYPLUGINSETTINGS belmorMode=\"4\" uiWidth=\"321\" uiHeight=\"123\"/>"));
    EXPECT_EQ (f.processor.getMode(), 0);
    EXPECT_EQ (f.processor.uiWidth, 321);
    EXPECT_EQ (f.processor.uiHeight, 123);
}

//==============================================================================
// The round trip's second half: runs only in the fresh process the first half starts.
TEST (PluginStateFreshProcessHelper, RestoresTheSavedStateAndPlays)
{
    const char* exchange = std::getenv ("VEMRA_STATE_EXCHANGE");
    if (exchange == nullptr)
        GTEST_SKIP() << "runs only in the fresh process the round trip starts, with the folder it exchanges files in";

    const fs::path folder (exchange);
    std::ifstream in (folder / "state.bin", std::ios::binary);
    const std::vector<char> chunk ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    Vst2TestHost host (effectBelmor());
    startPlaying (host);
    host.setChunk (chunk);

    const auto output = play (host, testSignal (4096));
    std::ofstream out (folder / "played.bin", std::ios::binary);
    for (auto& channel : output)
        out.write (reinterpret_cast<const char*> (channel.data()), (std::streamsize) (channel.size() * sizeof (float)));

    const auto again = host.getChunk();
    std::ofstream (folder / "again.bin", std::ios::binary).write (again.data(), (std::streamsize) again.size());
}

TEST (PluginStateRoundTrip, AnInstanceComesBackInAFreshProcessAndPlaysIdentically)
{
    StateUser user;
    TestSupport::TemporaryFolder exchange ("vemra-state");

    Vst2TestHost host (effectBelmor());
    startPlaying (host);
    const auto signal = testSignal (4096);
    {
        Vst2TestHost untouched (effectBelmor());
        startPlaying (untouched);
        const auto defaults = play (untouched, signal);

        // The window's size comes in through a restored state; the rest through the host.
        auto sized = blobOf ("<MYPLUGINSETTINGS uiWidth=\"640\" uiHeight=\"360\" plugin=\"MyEffect\"/>");
        host.setChunk (
            std::vector<char> ((const char*) sized.getData(), (const char*) sized.getData() + sized.getSize()));
        host.dispatch (Vst2::effSetProgram, 0, 1); // "Double": gain 2, 5 kHz
        EXPECT_FLOAT_EQ (host.getParameter (0), 1.0f);
        host.setParameter (1, 0.01f); // 219.8 Hz
        EXPECT_NEAR (host.getParameter (1), 0.01f, 1e-6);

        char name[64] {};
        EXPECT_EQ (host.dispatch (Vst2::effGetProgramNameIndexed, 0, 0, name), 1);
        EXPECT_STREQ (name, "Half");

        const auto chunk = host.getChunk();
        std::ofstream (exchange.path() / "state.bin", std::ios::binary)
            .write (chunk.data(), (std::streamsize) chunk.size());

        const auto played = play (host, signal);
        EXPECT_NE (played, defaults) << "the state changes what is heard";

        ::setenv ("VEMRA_STATE_EXCHANGE", exchange.path().c_str(), 1);
        const auto child = TestSupport::runTool (
            { fs::read_symlink ("/proc/self/exe").string(), "--gtest_filter=PluginStateFreshProcessHelper.*" });
        ::unsetenv ("VEMRA_STATE_EXCHANGE");
        ASSERT_EQ (child.exitCode, 0) << child.output;

        std::ifstream in (exchange.path() / "played.bin", std::ios::binary);
        AudioChannels replayed (2, std::vector<float> (signal[0].size()));
        for (auto& channel : replayed)
            in.read (reinterpret_cast<char*> (channel.data()), (std::streamsize) (channel.size() * sizeof (float)));
        for (int channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < signal[0].size(); ++i)
                ASSERT_NEAR (replayed[(size_t) channel][i], played[(size_t) channel][i], 1e-6) << channel << ", " << i;
    }

    std::ifstream again (exchange.path() / "again.bin", std::ios::binary);
    const std::string text ((std::istreambuf_iterator<char> (again)), std::istreambuf_iterator<char>());
    const auto restored = juce::AudioProcessor::getXmlFromBinary (text.data(), (int) text.size());
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getIntAttribute ("uiWidth"), 640);
    EXPECT_EQ (restored->getIntAttribute ("uiHeight"), 360);
    EXPECT_EQ (restored->getStringAttribute ("plugin"), "MyEffect");
    EXPECT_DOUBLE_EQ (restored->getDoubleAttribute ("Gain"), 1.0);
    EXPECT_NEAR (restored->getDoubleAttribute ("CutoffHz"), 0.01, 1e-6);
}

TEST (PluginStateRoundTrip, TheModeMessageSwitchesTheVst2PluginToItsSoundWhoseControlsTheHostAutomates)
{
    StateUser user;
    const auto sound = TestSupport::buildSound (
        { { fixtureSource ("HostedSound.cpp") }, {}, { "-O1" }, user.buildFolder / "MySound.so" });
    ASSERT_EQ (sound.exitCode, 0) << sound.output;

    const auto toChunk = [] (const juce::MemoryBlock& blob) {
        return std::vector<char> ((const char*) blob.getData(), (const char*) blob.getData() + blob.getSize());
    };

    std::vector<char> saved;
    {
        Vst2TestHost host (effectBelmor());
        startPlaying (host);
        host.setChunk (toChunk (blobOf ("<VEMRABELMORMODE belmorMode=\"4\"/>")));
        EXPECT_FLOAT_EQ (host.getParameter (0), 0.25f) << "the Sound's Level";
        host.setParameter (0, 0.8f);
        EXPECT_FLOAT_EQ (host.getParameter (0), 0.8f);
        host.dispatch (Vst2::effSetProgram, 0, 1); // "Loud"
        EXPECT_FLOAT_EQ (host.getParameter (0), 0.9f);
        host.setParameter (0, 0.8f);

        // The window's transport is stopped: a Sound is silent until it plays.
        const auto output = play (host, testSignal (512));
        for (auto& channel : output)
            for (float sample : channel)
                ASSERT_EQ (sample, 0.0f);

        saved = host.getChunk();
        const auto state = juce::AudioProcessor::getXmlFromBinary (saved.data(), (int) saved.size());
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getIntAttribute ("belmorMode"), 4);
        EXPECT_EQ (state->getStringAttribute ("plugin"), "MySound");
        EXPECT_NEAR (state->getDoubleAttribute ("Level"), 0.8, 1e-6);
        EXPECT_NEAR (state->getDoubleAttribute ("PitchHz"), 880.0 / 1980.0 - 20.0 / 1980.0, 1e-6);
    }

    Vst2TestHost fresh (effectBelmor());
    startPlaying (fresh);
    EXPECT_FLOAT_EQ (fresh.getParameter (0), 0.5f) << "MyEffect's Gain before the restore";
    fresh.setChunk (saved);
    EXPECT_NEAR (fresh.getParameter (0), 0.8f, 1e-6);
    EXPECT_NEAR (fresh.getParameter (1), (880.0 - 20.0) / 1980.0, 1e-6);
}
} // namespace

namespace
{
TEST_F (ProcessorState, TheInstrumentKeepsItsSynthHostWhateverModeAStateAsksAndRestoresTheRest)
{
    Engine::PluginAudioProcessor instrument (Engine::PluginAudioProcessor::modeInstrument);
    ASSERT_NE (dynamic_cast<Engine::SynthPlugin*> (instrument.getPlugin()), nullptr);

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

    instrument.setMode (Engine::PluginAudioProcessor::modeSound);
    EXPECT_EQ (instrument.getMode(), Engine::PluginAudioProcessor::modeInstrument);
}
} // namespace

// A whole session in the window on a real processor: the C++ effect template made by the
// panel's new-project command, its gain changed in the editor, Build pressed with the mouse,
// the window's timer ticked until the new sound plays; then an edit that does not compile
// shows the Errors tab while the first build keeps playing. The window's own installer
// unpacks the SDK and the toolchain; the real toolchain, build tool and child processes run;
// only the SDK's include unit is a stand-in, as in the build tests.
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "toolchain/Folders.h"
#include "toolchain/Update.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "workspace/build/Builder.h"
#include "workspace/console/ConsoleOutput.h"
#include "workspace/dialogs/ProjectDialogs.h"

#include "GuiEnvironment.h"
#include "NamingDialogs.h"
#include "support/PeerClick.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
class WindowSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt);
        processor.setRateAndBufferSizeDetails (48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
        editor.reset (dynamic_cast<Ui::PluginAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The first tick starts the installer; the user works once it has welcomed them.
        editor->timerCallback();
        bool welcomed = false;
        for (int tick = 0; tick < 12000 && ! welcomed; ++tick)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            dispatchPendingMessages();
            editor->timerCallback();
            welcomed = editor->getWorkspace().getStatusBar().getText() == Toolchain::Update::welcomeText;
        }
        ASSERT_TRUE (welcomed) << editor->getWorkspace().getStatusBar().getText();

        // The SDK's include unit: a stand-in compiled once into the cached include object.
        ASSERT_TRUE (
            Toolchain::getSdkIncludeFolder()
                .getChildFile ("include.cpp")
                .replaceWithText ("#include <vemra.h>\n\nnamespace vemra\n{\nint includeUnitLinked = 1;\n}\n"));
        Code::Builder::forgetIncludeObjects();

        editor->setSize (640, 800);
        editor->timerCallback();
        ASSERT_TRUE (editor->isCodeVisible());
    }

    void TearDown() override
    {
        editor.reset();
        processor.releaseResources();
    }

    /** Presses and releases the left button over a component of the window. */
    void click (juce::Component& target) { TestSupport::clickThroughPeer (*editor, target); }

    /** Ticks the window's timer every 5 ms until the panel's build has ended; false after
        24,000 ticks (two minutes). */
    bool tickUntilBuilt()
    {
        for (int tick = 0; tick < 24000; ++tick)
        {
            editor->timerCallback();
            dispatchPendingMessages();
            if (editor->getWorkspace().getBuilder() == nullptr)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return false;
    }

    /** The left output for a constant input of 0.8. */
    float output()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.8f, 64);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer.getSample (0, 32);
    }

    void keepPicture (const char* name)
    {
        TestSupport::keepScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor", name);
    }

    TestSupport::TemporaryHome home;
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeEffect,
                                             [] (Engine::PluginAudioProcessor& p) {
        return new Ui::PluginAudioProcessorEditor (p);
                                            } };
    std::unique_ptr<Ui::PluginAudioProcessorEditor> editor;
};

TEST_F (WindowSession, ATemplateEffectIsMadeEditedBuiltAndHeardAndABrokenEditKeepsItPlaying)
{
    auto& panel = editor->getWorkspace();
    auto dialogs = std::make_unique<NamingDialogs> ("Session");
    panel.setDialogs (std::move (dialogs));

    // "+" -> "New project...": the template is written and its sources shown.
    editor->projectMenuChosen (1);
    ASSERT_EQ (editor->getProject().getStoredName(), "Session");
    ASSERT_EQ (panel.getTabs().getTabNames(), juce::StringArray ({ "Session.cpp", ".h" }));
    keepPicture ("session-1-template");

    // The template's gain, halved in the editor's document.
    auto& document = editor->getProject().getSource (0).getDocument();
    const auto text = document.getAllContent();
    ASSERT_TRUE (text.contains ("inputs[channel][i] * gain;")) << text;
    document.replaceAllContent (text.replace ("inputs[channel][i] * gain;", "inputs[channel][i] * gain * 0.5f;"));

    click (panel.getButton (Code::Component::buildButton));
    ASSERT_NE (panel.getBuilder(), nullptr) << "Build did not start";
    ASSERT_TRUE (tickUntilBuilt());
    ASSERT_TRUE (editor->isPluginLoaded()) << panel.getStatusBar().getText() << "\n"
                                           << panel.getConsole().getOutput().getText();
    keepPicture ("session-2-built");
    EXPECT_FLOAT_EQ (output(), 0.8f * 0.5f * 0.5f); // the template's gain of 0.5, halved
    ASSERT_EQ (editor->getControlWidgets().size(), 1);

    // An edit that does not compile: the Errors tab, and the first build plays on.
    const auto built = document.getAllContent();
    document.replaceAllContent (built.replace ("gain * 0.5f;", "gain * ;"));
    click (panel.getButton (Code::Component::buildButton));
    ASSERT_TRUE (tickUntilBuilt());
    keepPicture ("session-3-errors");
    EXPECT_EQ (panel.getTabs().getCurrentTabName(), "Errors");
    EXPECT_TRUE (editor->isPluginLoaded());
    EXPECT_FLOAT_EQ (output(), 0.8f * 0.5f * 0.5f);
}
} // namespace

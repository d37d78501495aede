// The code panel's build as the window drives it: the steps and their texts, a compile error
// and its diagnostic, a crash or a time-out, includes gaining and losing their tabs.
#include "PanelFixture.h"

#include "support/Screenshot.h"
#include "workspace/console/ConsoleOutput.h"
#include "workspace/look/SharedConstants.h"

#include <gmock/gmock.h>

namespace WorkspaceTest
{
TEST_F (PanelFixture, CtrlBDuringThePauseAfterSuccessIsQueuedAndBuildsWhenThePauseEnds)
{
    // The pause is the stretch after a successful build while "Build successful." is still shown
    // and the builder object still exists; Ctrl+B pressed then must neither replace that builder
    // nor be lost.
    openPanel();
    tick();
    key ('B');
    auto* first = panel->getBuilder();
    ASSERT_NE (first, nullptr);

    // The real toolchain builds here, so each wait is bounded by 120 seconds; the loop stops on
    // whichever comes first: a new builder, the success text, or the deadline, and the two asserts
    // below tell which it was.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (panel->getBuilder() == first && panel->getStatusBar().getText() != "Build successful."
           && std::chrono::steady_clock::now() < deadline)
        tick();
    ASSERT_EQ (panel->getBuilder(), first);
    ASSERT_EQ (panel->getStatusBar().getText(), "Build successful.") << "in the pause";

    // A second Ctrl+B inside the pause leaves the same builder object in place, so the pause is
    // not shortened.
    key ('B');
    EXPECT_EQ (panel->getBuilder(), first) << "the pause is not cut short";
    tick();
    // The tick may already have ended the pause and started the queued build, so the queued-build
    // text is checked only while the first builder is still in place.
    if (panel->getBuilder() == first)
    {
        EXPECT_EQ (panel->getStatusBar().getText(), "Build successful. The next build starts when this pause ends.");
    }

    // This leaves the loop as soon as the builder differs from the first; that could also be
    // nullptr, which the assert below rules out.
    while (panel->getBuilder() == first && std::chrono::steady_clock::now() < deadline)
        tick();
    ASSERT_NE (panel->getBuilder(), nullptr) << "the queued build started when the pause ended";
    EXPECT_TRUE (button (Code::Component::buildButton).getToggleState());

    const auto statuses = tickThroughBuild();
    // The list ends with the empty text left when the success text is cleared, so the success text
    // is second to last.
    EXPECT_EQ (statuses[statuses.size() - 2], "Build successful.") << str (statuses.joinIntoString (" | "));
    EXPECT_TRUE (host.isPluginLoaded());
}

TEST_F (PanelFixture, BuildOfTheTemplateEffectShowsEveryStepThenPlaysAndTheLoadButtonToggles)
{
    openPanel();
    // The header is not given a tab of its own name: ".h" sits beside its source's tab.
    EXPECT_EQ (str (tabNames().joinIntoString (" ")), "MyEffect.cpp .h") << "the header joins its source's tab";
    // The Load button's text follows the host only on a tick; before the first tick it still reads
    // "Unload", and the tick turns it to "Load" because nothing is loaded yet.
    EXPECT_EQ (button (Code::Component::loadButton).getButtonText(), "Unload");
    tick();
    EXPECT_EQ (button (Code::Component::loadButton).getButtonText(), "Load");

    // Only a press, with no release: the build must start on the press itself.
    press (button (Code::Component::buildButton));
    auto* running = panel->getBuilder();
    ASSERT_NE (running, nullptr) << "Build acts when pressed";
    release (button (Code::Component::buildButton));
    EXPECT_TRUE (button (Code::Component::buildButton).getToggleState());

    // A release build under way is not replaced, neither by the button nor by its key.
    click (button (Code::Component::buildButton));
    key ('B');
    EXPECT_EQ (panel->getBuilder(), running);

    // The steps' texts keep the time limit of the message before them (none here), so a
    // build slower than that limit on a loaded machine still shows every step that waits:
    // a tick runs on through the save, the clean-up and the reload, which start no tool.
    panel->getStatusBar().showText ({}, -1);
    juce::Image atSuccess;
    const auto statuses = tickThroughBuild (&atSuccess);
    // The trailing empty entry is the success text cleared while the builder still existed.
    EXPECT_EQ (str (statuses.joinIntoString (" | ")),
               "Compiling plugin... | Compiling includes... | Embedding source... | Linking plugin... | "
               "Build successful. | ");
    EXPECT_FALSE (button (Code::Component::buildButton).getToggleState());
    EXPECT_EQ (panel->getProgress(), 1.0);

    ASSERT_TRUE (atSuccess.isValid());
    TestSupport::keepScreenshot (atSuccess, "workspace", "code-panel-build-successful");
    const auto bar = panel->getStatusBar().getBounds();
    // A pixel 6 pixels in from each end of the bar being mostly green shows that the fill spans
    // the whole bar.
    EXPECT_TRUE (mostly (atSuccess.getPixelAt (bar.getX() + 6, bar.getCentreY()), 'g'))
        << "the progress fill of a finished build";
    EXPECT_TRUE (mostly (atSuccess.getPixelAt (bar.getRight() - 6, bar.getCentreY()), 'g')) << "filled to the end";

    // The new mini-plugin plays: the template's gain starts at 0.5.
    tick();
    ASSERT_TRUE (host.isPluginLoaded());
    EXPECT_EQ (button (Code::Component::loadButton).getButtonText(), "Unload");
    // play() feeds a ramp through the loaded mini-plugin; each of the first 64 output samples must
    // be the ramp times the template's gain of 0.5.
    auto out = play();
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], rampAt (i) * 0.5f) << i;

    // Unload, then load the project's mini-plugin again.
    press (button (Code::Component::loadButton));
    // Unloading happens on the press, not on the release.
    EXPECT_FALSE (host.isPluginLoaded()) << "unloaded on the press";
    release (button (Code::Component::loadButton));
    EXPECT_FALSE (host.isPluginLoaded());
    tick();
    EXPECT_EQ (button (Code::Component::loadButton).getButtonText(), "Load");
    click (button (Code::Component::loadButton));
    EXPECT_TRUE (host.isPluginLoaded());
    tick();
    EXPECT_EQ (button (Code::Component::loadButton).getButtonText(), "Unload");
    out = play();
    EXPECT_FLOAT_EQ (out[10], rampAt (10) * 0.5f);
}

TEST_F (PanelFixture, ACompileErrorShowsTheErrorsTabWhoseDiagnosticJumpsToTheLine)
{
    openPanel();
    auto& document = project->getSource (0).getDocument();
    // An undeclared identifier in the gain line forces a compile error; the assert below stops the
    // test if the template no longer contains that line, since the replace would then change
    // nothing.
    const auto text = document.getAllContent().replace ("const float gain = parameters[0].value;",
                                                        "const float gain = parameters[0].value * missingGain;");
    ASSERT_NE (text, document.getAllContent());
    document.replaceAllContent (text);
    // indexOf is 0-based, so adding 1 gives the 1-based line the compiler reports; a missing line
    // gives -1 + 1 = 0, which ASSERT_GT rejects.
    const int errorLine = juce::StringArray::fromLines (text).indexOf (
                              "    const float gain = parameters[0].value * missingGain;")
        + 1;
    ASSERT_GT (errorLine, 0);

    key ('B');
    ASSERT_NE (panel->getBuilder(), nullptr);
    const auto statuses = tickThroughBuild();
    // On failure, the failed step's text is the last one shown and is not followed by an empty
    // text.
    EXPECT_EQ (statuses[statuses.size() - 1], "Compiling plugin... failed.");
    EXPECT_EQ (panel->getProgress(), 1.0);
    EXPECT_EQ (panel->getTabs().getCurrentTabName(), "Errors");
    EXPECT_EQ (panel->getConsole().getMode(), Code::Console::errorsMode);

    auto& diagnostics = panel->getConsole().getDiagnostics();
    const Code::Diagnostics::Entry* error = nullptr;
    // This keeps the first entry of severity 2, the one whose pill is expected to be drawn in the
    // error pill colour.
    for (int i = 0; i < diagnostics.getNumEntries(); ++i)
        if (diagnostics.getEntry (i).severity == 2 && error == nullptr)
            error = &diagnostics.getEntry (i);
    ASSERT_NE (error, nullptr) << str (diagnostics.getText());
    EXPECT_EQ (error->line, errorLine);
    EXPECT_THAT (str (error->message), ::testing::HasSubstr ("missingGain"));

    panel->repaint();
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    TestSupport::keepScreenshot (image, "workspace", "code-panel-build-failed");
    const auto bar = panel->getStatusBar().getBounds();
    EXPECT_TRUE (mostly (image.getPixelAt (bar.getX() + 6, bar.getCentreY()), 'r')) << "the failed fill";
    // locationBounds is in the diagnostics view's coordinates; it is turned into panel coordinates
    // so it matches the snapshot.
    const auto pill = panel->getLocalArea (&diagnostics, error->locationBounds);
    // The pixel one row below the pill's top edge is sampled, inside the pill.
    EXPECT_EQ (image.getPixelAt (pill.getCentreX(), pill.getY() + 1), juce::Colour (Code::Diagnostics::errorPillColour))
        << "the error's pill";

    // A click on the pill selects the source's tab and puts the caret on the line.
    mouse (pill.getCentre(), false);
    mouse (pill.getCentre(), true);
    mouse (pill.getCentre(), false);
    EXPECT_EQ (panel->getTabs().getCurrentTabName(), "MyEffect.cpp");
    // The caret's line number is 0-based and the diagnostic's column is 1-based, hence the two
    // subtractions of 1.
    EXPECT_EQ (panel->getEditor (0).getCaretPos().getLineNumber(), errorLine - 1);
    EXPECT_EQ (panel->getEditor (0).getCaretPos().getIndexInLine(), error->column - 1);

    // Mended and built again: the Errors tab goes away.
    document.replaceAllContent (text.replace (" * missingGain", ""));
    key ('B');
    tickThroughBuild();
    EXPECT_FALSE (tabNames().contains ("Errors"));
    EXPECT_TRUE (host.isPluginLoaded());
}

TEST_F (PanelFixture, ACrashOrATimeOutShowsItsTextAndHaltsThePlugIn)
{
    // Crashes on a block whose control 0 ("Crash") is above one half.
    writeSource ("MyEffect.cpp",
                 effectSource ("MyEffect", "        parameters.add (MiniPlugin::Dial (\"Crash\", 0.0f, 1.0f, 0.0f));\n",
                               "parameters[0].value > 0.5f ? *(volatile float*) nullptr : x * 2.0f"));
    openPanel();
    key ('B');
    tickThroughBuild();
    ASSERT_TRUE (host.isPluginLoaded());
    EXPECT_FLOAT_EQ (play()[3], rampAt (3) * 2.0f);

    struct Case
    {
        int status;
        const char* text;
    };
    // The time-out (status 11) is written straight into the status block, while the crash (status
    // 9) is produced by really playing with the dial at 1.0.
    for (const auto& c :
         { Case { 11, "Plugin Timed Out (poor performance / infinite loop)." }, Case { 9, "Plugin Crashed." } })
    {
        SCOPED_TRACE (c.status);
        // The halted flag is reset so that each case shows the panel halting the plug-in on its
        // own.
        processor.pluginHalted = false;
        if (c.status == 9)
        {
            processor.setControlValue (0, 1.0f, false);
            play();
        }
        else
        {
            processor.getPluginStatus()->code = c.status;
        }
        ASSERT_EQ (processor.getPluginStatusCode(), c.status);

        tick();
        EXPECT_EQ (panel->getStatusBar().getText(), c.text);
        EXPECT_EQ (panel->getProgress(), 1.0);
        EXPECT_EQ (panel->getStatusBar().findColour (Code::StatusBar::stateColourId), Code::Colours::failed);
        EXPECT_TRUE (processor.pluginHalted.load());
        // After the tick the panel has read the status code and reset it to 0, so one crash is
        // reported once.
        EXPECT_EQ (processor.getPluginStatusCode(), 0) << "the status is taken once";

        // Halted: the mini-plugin is not run any more, so the block stays silent (the test
        // source has none) instead of doubling the input or crashing again.
        const auto out = play();
        EXPECT_EQ (*std::max_element (out.begin(), out.end()), 0.0f);
        EXPECT_EQ (processor.getPluginStatusCode(), 0);
    }
}

TEST_F (PanelFixture, AnIncludeAddedToASourceGetsAGreyTabAndLosesItWhenRemoved)
{
    writeSource ("Extra.h", "#pragma once\nconstexpr float extra = 1.0f;\n");
    openPanel();
    auto& document = project->getSource (0).getDocument();
    const int tabsBefore = panel->getTabs().getNumTabs();

    // The include is added at the very start of the source; the tab appears only on the next tick.
    document.insertText (0, "#include \"Extra.h\"\n");
    tick();
    ASSERT_EQ (panel->getTabs().getNumTabs(), tabsBefore + 1);
    EXPECT_EQ (tabNames()[tabsBefore], "Extra.h");
    EXPECT_EQ (panel->getTabs().getTabBackgroundColour (tabsBefore), Code::Colours::grey);
    EXPECT_GE (panel->findTabForFile ("Extra.h"), 0);

    // The header's tab sits left of the toolbar, which follows the last tab.
    auto* last = panel->getTabs().getTabbedButtonBar().getTabButton (tabsBefore);
    EXPECT_GE (button (Code::Component::debugButton).getX(), last->getRight());

    document.deleteSection (0, document.getLine (0).length());
    tick();
    EXPECT_EQ (panel->getTabs().getNumTabs(), tabsBefore);
    EXPECT_EQ (panel->getIncludes().size(), 0);
}

TEST_F (PanelFixture, RemovingAnIncludeClosesOnlyThatFilesTabNotAnotherFoldersOfTheSameName)
{
    writeSource ("left/util.h", "#pragma once\nconstexpr float left = 1.0f;\n");
    writeSource ("right/util.h", "#pragma once\nconstexpr float right = 2.0f;\n");
    openPanel();
    auto& document = project->getSource (0).getDocument();
    const int tabsBefore = panel->getTabs().getNumTabs();

    document.insertText (0, "#include \"left/util.h\"\n#include \"right/util.h\"\n");
    tick();
    ASSERT_EQ (panel->getTabs().getNumTabs(), tabsBefore + 2);

    // The first line's length is taken as the offset where the second line, the right/util.h
    // include, begins.
    const int rightLine = document.getLine (0).length();
    document.deleteSection (rightLine, rightLine + document.getLine (1).length());
    tick();
    ASSERT_EQ (panel->getIncludes().size(), 1);
    EXPECT_TRUE (panel->getIncludes().getSource (0).getFile().getFullPathName().endsWith ("left/util.h"));
    ASSERT_EQ (panel->getTabs().getNumTabs(), tabsBefore + 1) << "left/util.h keeps its tab";
    // The tab right after the sources holds the remaining include's editor, so the tab that closed
    // belonged to right/util.h.
    EXPECT_EQ (panel->getTabs().getTabContentComponent (tabsBefore), &panel->getIncludes().getEditor (0));
}

namespace
{
/** Questions held until the test answers them. */
class HeldDialogs : public Code::ProjectDialogs
{
public:
    // It never calls its callback, so any question of this kind stays unanswered.
    void askForText (const juce::String&, const juce::String&, const juce::StringArray&,
                     std::function<void (int, const juce::String&)>) override
    {}
    void chooseFileToOpen (const juce::String&, const juce::File&, const juce::String&,
                           std::function<void (const juce::File&)>) override
    {}
    // The callback is kept so the test can answer later, even after the panel is gone.
    void ask (const juce::String&, const juce::String&, const juce::StringArray&,
              std::function<void (int)> onAnswer) override
    {
        answers.push_back (std::move (onAnswer));
    }
    void tell (const juce::String&, const juce::String&, bool, std::function<void()>) override {}

    // It refers to the test's vector, which the test declares before the panel and which outlives
    // these dialogs.
    std::vector<std::function<void (int)>>& answers;
    explicit HeldDialogs (std::vector<std::function<void (int)>>& store) : answers (store) {}
};
} // namespace

TEST_F (PanelFixture, AnAnswerThatArrivesAfterThePanelClosedIsDropped)
{
    std::vector<std::function<void (int)>> answers;
    openPanel();
    panel->setDialogs (std::make_unique<HeldDialogs> (answers));

    int answered = 0;
    // The two callbacks record different values (index + 1 and 100 + index), so the check can tell
    // which one ran.
    panel->ask ("Unsaved changes", "Save changes to the current project?", { "Save", "Discard", "Cancel" },
                [&answered] (int index) { answered = index + 1; });
    panel->ask ("Unsaved changes", "Save changes to the current project?", { "Save", "Discard", "Cancel" },
                [&answered] (int index) { answered = 100 + index; });
    ASSERT_EQ (answers.size(), 2u);

    // Answering the first question with index 1 ("Discard") sets answered to 2.
    answers[0](1);
    EXPECT_EQ (answered, 2);

    // The panel is taken off the desktop before it is destroyed, the same order TearDown uses.
    panel->removeFromDesktop();
    panel.reset();
    // The second callback runs after the panel is destroyed; answered must keep the first answer's
    // value.
    answers[1](0);
    EXPECT_EQ (answered, 2) << "the closed panel's question is not answered";
}
} // namespace WorkspaceTest

// The plug-in window on a real processor with a real effect built by clang++-14
// (fixtures/WidgetEffect.cpp): the start page, a failed load, the theme following the
// desktop, and unsaved edits across loads and the host's close request.
#include "editor/PluginAudioProcessorEditor.h"
#include "editor/StartArea.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "toolchain/Folders.h"

#include "DesktopThemeSettings.h"
#include "FixtureSounds.h"
#include "support/ScopedGlobalScale.h"
#include "GuiEnvironment.h"
#include "support/OwnDisplay.h"
#include "support/Screenshot.h"
#include "WindowOnProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
namespace
{
namespace fs = std::filesystem;
using EditorTests::Window;

fs::path widgetEffect() { return fixtureSound ("editor/fixtures/WidgetEffect.cpp"); }

TEST (PluginWindow, TheStartPageShowsUntilAMiniPluginIsLoaded)
{
    Window w;
    // The start page's visibility is checked only after a timer tick each time, so the test treats
    // the tick as what shows or hides the page. In effect mode the page sits 5 units inside the
    // window, at 390 x 255.
    w.window().timerCallback();
    EXPECT_TRUE (w.window().getStartPage().isVisible());
    EXPECT_EQ (w.window().getStartPage().getBounds(), juce::Rectangle<int> (5, 5, 390, 255));

    // The second argument asks for a quiet load; the failed-load test below shows that passing
    // false brings up the host's warning instead.
    ASSERT_TRUE (w.window().loadPlugin (widgetEffect().string(), true));
    w.window().timerCallback();
    EXPECT_FALSE (w.window().getStartPage().isVisible());

    // The control widgets are gone as soon as unloadPlugin returns, but the start page comes back
    // only on the following tick.
    w.window().unloadPlugin();
    EXPECT_EQ (w.window().getControlWidgets().size(), 0);
    w.window().timerCallback();
    EXPECT_TRUE (w.window().getStartPage().isVisible());
}

/** A left click on a component, as the mouse delivers it. */
void clickOn (juce::Component& component)
{
    // The event sits at 10, 10 in the component's own coordinates, with the left button, pressure
    // 1 and a click count of 1. It goes straight to mouseDown, with no peer and no mouseUp, so
    // only a component that acts on the press reacts.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f },
                                  juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                  &component, now, { 10.0f, 10.0f }, now, 1, false);
    component.mouseDown (event);
}

TEST (PluginWindow, TheStartPageDrawsItsPictureStretchedOverItsArea)
{
    Window w;
    // A reference dynamic_cast throws std::bad_cast if the window's start page is not a StartArea,
    // which fails the test.
    auto& page = dynamic_cast<Ui::StartArea&> (w.window().getStartPage());
    ASSERT_TRUE (page.getPicture().isValid());
    // The 1920 x 1256 picture is drawn into the 390 x 255 page, a scale of about 4.92 across and
    // 4.93 down. The probes below therefore land on stretched pixels.
    EXPECT_EQ (page.getPicture().getBounds(), juce::Rectangle<int> (0, 0, 1920, 1256));

    // Probes in the page's own units: the light ground, the accent card, the dark button.
    const auto drawn = page.createComponentSnapshot (page.getLocalBounds());
    TestSupport::keepScreenshot (drawn, "editor", "start-page");
    const struct
    {
        int x, y;
        juce::uint32 colour;
    } probes[] = {
        { 16, 16, 0xffeef3f6 }, { 195, 115, 0xff80b8d0 }, { 40, 150, 0xff80b8d0 }, { 300, 235, 0xff555555 }
    };
    for (const auto& probe : probes)
    {
        const auto pixel = drawn.getPixelAt (probe.x, probe.y);
        const juce::Colour expected (probe.colour);
        // Alpha is ignored and the three channel differences are summed. A pixel off by 2 in each
        // of red, green and blue sums to 6 and still passes.
        EXPECT_LE (std::abs (pixel.getRed() - expected.getRed()) + std::abs (pixel.getGreen() - expected.getGreen())
                       + std::abs (pixel.getBlue() - expected.getBlue()),
                   6)
            << probe.x << ", " << probe.y << ": " << pixel.toDisplayString (false);
    }

    Window synth (Engine::PluginAudioProcessor::modeInstrument);
    // Instrument mode gives the page 240 units of height instead of the effect's 255.
    EXPECT_EQ (synth.window().getStartPage().getBounds(), juce::Rectangle<int> (5, 5, 390, 240));
}

TEST (PluginWindow, AClickOnTheStartPageAtScaleTwoAsksForSixHundredAndFortyLogicalUnitsAndOpensTheCode)
{
    {
        // The scale is declared before the window, so the window is destroyed while the scale of 2
        // still holds. The previous scale comes back only after that, at the end of the block.
        const TestSupport::ScopedGlobalScale scale (2.0f);
        Window w;
        auto& window = w.window();
        window.timerCallback();
        ASSERT_FALSE (window.isCodeVisible());
        clickOn (window.getStartPage());
        EXPECT_TRUE (window.isCodeVisible());
        // 640 logical units become 1280 pixels wide through the window's transform, and mat00 is
        // checked as 2 below.
        EXPECT_EQ (window.getWidth(), 640) << "logical, drawn 1280 wide at scale 2";
        EXPECT_EQ (window.getHeight(), 640) << "480 asked, then the code's least height";
        EXPECT_EQ (window.getTransform().mat00, 2.0f);
    }

    // Without its picture the page is empty and a click still opens the code.
    Window w;
    // With an empty image the page paints nothing, so its centre pixel has alpha 0. The click on
    // it must still open the code and size the window to 640.
    Ui::StartArea empty (w.window(), juce::Image());
    empty.setBounds (5, 5, 390, 255);
    w.window().addAndMakeVisible (empty);
    EXPECT_EQ (empty.createComponentSnapshot (empty.getLocalBounds()).getPixelAt (195, 115).getAlpha(), 0);
    clickOn (empty);
    EXPECT_TRUE (w.window().isCodeVisible());
    EXPECT_EQ (w.window().getWidth(), 640);
    // The local page is detached from the window before it goes out of scope.
    w.window().removeChildComponent (&empty);
}

juce::AlertWindow* findAlert()
{
    // The desktop's top-level components are scanned, and the first AlertWindow among them is
    // returned; the result is null when none is open.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            return alert;
    return nullptr;
}

TEST (PluginWindow, ALoadThatFailsShowsWhatTheHostKeptAndReportsFalse)
{
    Window w;
    EXPECT_FALSE (w.window().loadPlugin ((w.folders.home() / "Missing.so").string(), true));
    EXPECT_FALSE (w.window().isPluginLoaded());
    EXPECT_EQ (w.window().getControlWidgets().size(), 0);
    // Messages are dispatched first, so that an alert posted asynchronously would already be on
    // the desktop when it is looked for.
    dispatchPendingMessages();
    EXPECT_EQ (findAlert(), nullptr) << "a quiet load warns no one";

    // Not quiet: the host's warning comes up as a dialog that does not wait for the user.
    EXPECT_FALSE (w.window().loadPlugin ((w.folders.home() / "Missing.so").string(), false));
    dispatchPendingMessages();
    auto* alert = findAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->isShowing());
    // The alert does not block, so the test dismisses it itself and then dispatches the messages
    // that closing it posts.
    alert->exitModalState (0);
    dispatchPendingMessages();
}

TEST (PluginWindowThemeHelper, TheThemeFollowsTheDesktopsDarkModeThroughItsListener)
{
    // DesktopThemeSettings::instance exists only in the child run that the launcher test below
    // starts, with the enable variable set on a display of its own.
    if (DesktopThemeSettings::instance == nullptr)
        GTEST_SKIP() << "runs as a child on a display of its own";
    Window w;
    auto& window = w.window();
    window.setSize (640, 310);
    const juce::Point<int> empty (2, 120); // the margin beside the start page: only the theme's colour

    const auto becomes = [&] (bool dark) {
        // The lambda polls up to 200 times at 10 ms, about two seconds, dispatching messages
        // between polls. It returns whether the desktop's dark mode ended up matching the request.
        for (int i = 0; i < 200 && juce::Desktop::getInstance().isDarkModeActive() != dark; ++i)
        {
            dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return juce::Desktop::getInstance().isDarkModeActive() == dark;
    };

    ASSERT_TRUE (becomes (false));
    auto picture = window.createComponentSnapshot (window.getLocalBounds());
    // The margin pixel must equal entry 0 of the palette in use. The dark checks below also match
    // the tab background against entry 19.
    EXPECT_EQ (picture.getPixelAt (empty.x, empty.y), Ui::LookAndFeel_UI2::lightPalette()[0]);

    DesktopThemeSettings::instance->setThemeName ("Adwaita-dark");
    ASSERT_TRUE (becomes (true));
    picture = window.createComponentSnapshot (window.getLocalBounds());
    TestSupport::keepScreenshot (picture, "editor", "plugin-window-dark");
    EXPECT_EQ (window.getThemeLook().getPalette(), Ui::LookAndFeel_UI2::darkPalette());
    EXPECT_EQ (picture.getPixelAt (empty.x, empty.y), Ui::LookAndFeel_UI2::darkPalette()[0]);
    EXPECT_EQ (window.getTabs().getTabBackgroundColour (0), Ui::LookAndFeel_UI2::darkPalette()[19]);

    DesktopThemeSettings::instance->setThemeName ("Adwaita");
    ASSERT_TRUE (becomes (false));
    picture = window.createComponentSnapshot (window.getLocalBounds());
    TestSupport::keepScreenshot (picture, "editor", "plugin-window-light");
    EXPECT_EQ (picture.getPixelAt (empty.x, empty.y), Ui::LookAndFeel_UI2::lightPalette()[0]);
}

TEST (PluginWindow, TheThemeFollowsTheDesktopsDarkModeThroughItsListener)
{
    // The child is this test binary run on a 1024x768x24 display with the enable variable set.
    // Requiring "[  PASSED  ] 1 test" as well as exit code 0 means a child whose helper skipped
    // also fails here.
    const auto run = TestSupport::runSelfOnOwnDisplay (
        "PluginWindowThemeHelper.*", { std::string (DesktopThemeSettings::enableVariable) + "=1" }, "1024x768x24");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find ("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

/** The panel's questions, held until the test answers them. */
class HeldQuestions : public Code::ProjectDialogs
{
public:
    void ask (const juce::String& title, const juce::String&, const juce::StringArray& buttons,
              std::function<void (int)> onAnswer) override
    {
        // Each question is logged as "title: buttons" and its callback is kept unanswered until
        // the test calls answer.
        asked.add (title + ": " + buttons.joinIntoString (", "));
        answers.push_back (std::move (onAnswer));
    }
    // Messages, text prompts and file choosers are ignored: their callbacks are dropped and never
    // called.
    void tell (const juce::String&, const juce::String&, bool, std::function<void()>) override {}
    void askForText (const juce::String&, const juce::String&, const juce::StringArray&,
                     std::function<void (int, const juce::String&)>) override
    {}
    void chooseFileToOpen (const juce::String&, const juce::File&, const juce::String&,
                           std::function<void (const juce::File&)>) override
    {}

    // The most recently stored question is answered first, with the button index given. With no
    // open question the test fails instead.
    void answer (int button)
    {
        if (answers.empty())
            return ADD_FAILURE() << "no question is open";
        auto onAnswer = std::move (answers.back());
        answers.pop_back();
        onAnswer (button);
    }

    juce::StringArray asked;
    std::vector<std::function<void (int)>> answers;
};

TEST (PluginWindow, ALoadKeepsTextTypedSinceTheLastSaveWithItsUndo)
{
    Window w;
    const auto source = Toolchain::getProjectsSourceFolder().getChildFile ("Typed.cpp");
    ASSERT_TRUE (source.getParentDirectory().createDirectory());
    // The file is written without Unicode markers and with "\n" line endings, so the content
    // comparisons below match byte for byte.
    ASSERT_TRUE (source.replaceWithText ("// saved\n", false, false, "\n"));
    ASSERT_TRUE (w.window().getProject().setName ("Typed").wasOk());
    auto& document = w.window().getProject().getSource (0).getDocument();
    // The text is appended after the saved content, which setName loaded into the document,
    // leaving it changed since its save point.
    document.insertText (document.getNumCharacters(), "float typedWhileBuilding;\n");

    ASSERT_TRUE (w.window().loadPlugin (widgetEffect().string(), true));
    EXPECT_EQ (document.getAllContent(), "// saved\nfloat typedWhileBuilding;\n");
    EXPECT_TRUE (document.hasChangedSinceSavePoint());
    EXPECT_TRUE (document.getUndoManager().canUndo());

    // Changed on disk as well: the edits stay, and the status bar says why nothing was read.
    ASSERT_TRUE (source.replaceWithText ("// edited elsewhere\n", false, false, "\n"));
    // A second load, after the file changed on disk, must not read the file or save over it. The
    // typed text stays, and the status bar names the file and the refusal.
    ASSERT_TRUE (w.window().loadPlugin (widgetEffect().string(), true));
    EXPECT_EQ (document.getAllContent(), "// saved\nfloat typedWhileBuilding;\n");
    EXPECT_EQ (w.window().getWorkspace().getStatusBar().getText(),
               source.getFullPathName() + " changed on disk. Save refused; unsaved editor contents retained.");
}

TEST (PluginWindow, TheHostsCloseRequestAsksAboutUnsavedEditsAndFollowsTheAnswer)
{
    Window w;
    auto held = std::make_unique<HeldQuestions>();
    auto& questions = *held;
    w.window().getWorkspace().setDialogs (std::move (held));
    const auto requestClose = [&w] (const char* token) {
        // Each request is sent as the processor's state: an XML element with action requestClose
        // and a token, packed by copyXmlToBinary and passed to setStateInformation. The answer is
        // read back from isDocumentCloseAllowed.
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (
            *juce::parseXML (juce::String ("<VEMRABELMORDOCUMENT action=\"requestClose\" token=\"") + token + "\"/>"),
            blob);
        w.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        return w.processor.isDocumentCloseAllowed();
    };

    EXPECT_TRUE (requestClose ("clean")) << "nothing unsaved: nothing to ask";
    EXPECT_TRUE (questions.asked.isEmpty());

    auto& document = w.window().getProject().getSource (0).getDocument();
    document.insertText (0, "// unsaved\n");
    EXPECT_FALSE (requestClose ("first"));
    EXPECT_EQ (questions.asked, juce::StringArray ("Unsaved changes: Save, Discard, Cancel"));
    // While the first question is still open, a further request is refused without asking again,
    // so only one question is logged.
    EXPECT_FALSE (requestClose ("again")) << "one question at a time";
    EXPECT_EQ (questions.asked.size(), 1);

    // The buttons are Save, Discard and Cancel, so index 2 is Cancel. After it a new request asks
    // again, giving two questions logged.
    questions.answer (2); // Cancel
    EXPECT_FALSE (requestClose ("after cancel"));
    ASSERT_EQ (questions.asked.size(), 2);

    // Index 1 answers the second question with Discard. That lets exactly one following request
    // close, and the next is refused.
    questions.answer (1); // Discard
    EXPECT_TRUE (requestClose ("after discard"));
    EXPECT_FALSE (requestClose ("later")) << "one discard allows one close";
}

TEST (PluginWindow, AMessageForAWindowThatHasClosedIsDropped)
{
    auto w = std::make_unique<Window>();
    // A status message is posted through the window's Update::Listener side, and the window is
    // then destroyed before the message is delivered.
    auto& listener = static_cast<Toolchain::Update::Listener&> (w->window());
    listener.postStatus ("Welcome", 2000, false);
    w.reset();
    dispatchPendingMessages(); // would write into the deleted window
    // The test passes if delivering the message after the window is gone does not crash.
    SUCCEED();
}
} // namespace

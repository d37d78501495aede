// The project commands' real dialogs under Xvfb: JUCE alert windows that do not block,
// answered with key presses and mouse clicks delivered through the window's peer.
#include "GuiEnvironment.h"

#include "support/OwnDisplay.h"
#include "workspace/project/ProjectCommands.h"
#include "workspace/dialogs/ProjectDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace WorkspaceTest
{
namespace
{
std::string str (const juce::String& s) { return s.toStdString(); }

juce::AlertWindow* openAlert()
{
    dispatchPendingMessages();
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

juce::TextButton* buttonOf (juce::AlertWindow& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

void click (juce::AlertWindow& window, juce::Component& target)
{
    const auto where = window.getLocalArea (&target, target.getLocalBounds()).getCentre().toFloat();
    auto clock = juce::Time::currentTimeMillis();
    for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
    {
        juce::ModifierKeys::currentModifiers = mods;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                            juce::MouseInputSource::defaultPressure, 0.0f, clock += 20);
    }
}

/** Dispatches messages until the answer arrives, for up to five seconds: on a busy machine
    the window's own events can reach the queue a while after the click or key. */
template <class Answer>
void waitFor (const std::optional<Answer>& answer)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (! answer.has_value() && juce::Time::getMillisecondCounter() < deadline)
    {
        dispatchPendingMessages();
        if (! answer.has_value())
            juce::Thread::sleep (2);
    }
}

TEST (ProjectDialogWindowsOnItsOwnDisplay, ANameTypedIntoTheFieldIsAnsweredByReturnOrByTheButtonClicked)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    auto dialogs = Code::ProjectDialogs::createAlertWindows();

    const struct
    {
        const char* typed;
        const char* press; // a button's text, or empty for the Return key
        int button;
        const char* name;
    } cases[] = {
        { "Warm", "", 0, "Warm.v" },
        { "Studio/Warm", "C++", 1, "Studio/Warm.cpp" },
        { "Warm", "Cancel", 2, "" },
        { "", "", 0, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed + std::string (" ") + c.press);
        std::optional<std::pair<int, juce::String>> answer;
        dialogs->askForText ("New Project", "Enter a name for your plugin:", { "Vemra", "C++", "Cancel" },
                             [&] (int button, const juce::String& text) { answer.emplace (button, text); });

        auto* window = openAlert();
        ASSERT_NE (window, nullptr);
        ASSERT_NE (window->getPeer(), nullptr);
        EXPECT_EQ (str (window->getName()), "New Project");
        EXPECT_EQ (window->getNumButtons(), 3);
        ASSERT_NE (window->getTextEditor ("text"), nullptr);
        EXPECT_TRUE (window->getTextEditor ("text")->isEmpty());
        EXPECT_FALSE (answer.has_value()) << "the question does not block";

        for (const char* p = c.typed; *p != 0; ++p)
            window->getPeer()->handleKeyPress (juce::KeyPress (*p, {}, (juce::juce_wchar) *p));
        EXPECT_EQ (str (window->getTextEditorContents ("text")), c.typed);

        if (*c.press == 0)
            window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        else if (auto* button = buttonOf (*window, c.press))
            click (*window, *button);
        else
            FAIL() << "no button " << c.press;

        waitFor (answer);
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (answer->first, c.button);
        EXPECT_EQ (str (answer->second), c.typed);
        EXPECT_EQ (str (Code::ProjectCommands::nameFromAnswer (answer->first, answer->second)), c.name);
        EXPECT_EQ (openAlert(), nullptr) << "the window is gone";
    }
}

// Under a window manager the dialog's window is mapped after it has asked for the focus, so
// the focus arrives later with the window's own focus change. The window then hands it to
// its field: a button that took it would swallow the typed name, and Return would press it.
TEST (ProjectDialogWindowsOnItsOwnDisplay, TheNameDialogHandsTheKeyboardToItsFieldWhenItsWindowGetsTheFocusLate)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    auto dialogs = Code::ProjectDialogs::createAlertWindows();
    std::optional<std::pair<int, juce::String>> answer;
    dialogs->askForText ("New Project", "Enter a name for your plugin:", { "Vemra", "C++", "Cancel" },
                         [&] (int button, const juce::String& text) { answer.emplace (button, text); });
    auto* window = openAlert();
    ASSERT_NE (window, nullptr);
    auto* field = window->getTextEditor ("text");
    ASSERT_NE (field, nullptr);

    juce::Component::unfocusAllComponents();
    window->getPeer()->handleFocusGain();
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    for (const auto* text : { "Vemra", "C++", "Cancel" })
    {
        SCOPED_TRACE (text);
        auto* button = buttonOf (*window, text);
        ASSERT_NE (button, nullptr);
        EXPECT_FALSE (button->getWantsKeyboardFocus());
        EXPECT_FALSE (button->getMouseClickGrabsKeyboardFocus());
    }

    for (const char c : std::string ("Warm"))
        window->getPeer()->handleKeyPress (juce::KeyPress (c, {}, (juce::juce_wchar) c));
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    waitFor (answer);
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->first, 0);
    EXPECT_EQ (str (answer->second), "Warm");
}

TEST (ProjectDialogWindowsOnItsOwnDisplay, QuestionsAndNoticesAnswerThroughTheWorkspacesAlertWindows)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    auto dialogs = Code::ProjectDialogs::createAlertWindows();

    for (const auto& [press, expected] : { std::pair<const char*, int> { "Discard", 1 }, { "Save", 0 }, { "", 2 } })
    {
        SCOPED_TRACE (press);
        std::optional<int> answer;
        dialogs->ask ("Unsaved changes", "Save changes to the current project?", { "Save", "Discard", "Cancel" },
                      [&] (int button) { answer = button; });
        auto* window = openAlert();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getTextEditor ("text"), nullptr);

        if (*press == 0)
            window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            click (*window, *buttonOf (*window, press));

        waitFor (answer);
        EXPECT_EQ (answer, expected);
    }

    std::optional<bool> closed;
    dialogs->tell ("Create source file", "A file with that name already exists.", true, [&] { closed = true; });
    auto* notice = openAlert();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getNumButtons(), 1);
    notice->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    waitFor (closed);
    EXPECT_EQ (closed, true);
}
} // namespace

// The dialogs' keys reach the part holding the display's X input focus, which other test
// programs' windows take whenever they like on a shared display.
TEST (ProjectDialogWindows, AnswerTheirQuestionsOnADisplayOfTheirOwn)
{
    const auto run = TestSupport::runSelfOnOwnDisplay ("ProjectDialogWindowsOnItsOwnDisplay.*", {}, "1024x768x24");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find (TestSupport::allPassedLine (3)), std::string::npos) << run.output;
}
} // namespace WorkspaceTest

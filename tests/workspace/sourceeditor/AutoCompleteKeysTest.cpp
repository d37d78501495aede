// Code completion driven by the display's own keyboard in a window of its own: the keys
// reach the source editor through X as a user's do, and the popup opens, narrows, inserts
// and closes. The X focus is the display's alone, so the keys run in a child copy of this
// program on a display of its own.
#include "CompletionProject.h"
#include "GuiEnvironment.h"

#include "support/OwnDisplay.h"
#include "support/PointerAsUser.h"
#include "support/Screenshot.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace WorkspaceTest
{
namespace
{
struct EditorWindow : juce::Component
{
    explicit EditorWindow (juce::Component& content) : editor (content)
    {
        addAndMakeVisible (editor);
        setBounds (50, 50, 800, 500);
        addToDesktop (0);
        setVisible (true);
    }

    ~EditorWindow() override { removeFromDesktop(); }
    void resized() override { editor.setBounds (getLocalBounds()); }

    juce::Component& editor;
};

// Lets the display's events arrive until the condition holds (ten seconds at most).
template <typename Condition>
bool until (Condition&& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (5);
    }
    return condition();
}

TEST (AutoCompleteOnItsOwnDisplay, CtrlSpaceTypingReturnAndEscapeFromTheKeyboard)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    CompletionProject project;
    auto& editor = *project.editor;
    EditorWindow window (editor);
    TestSupport::PointerAsUser user;
    const auto handle = (unsigned long) window.getWindowHandle();
    ASSERT_TRUE (until ([&] { return window.isShowing(); }));

    user.click (handle, 400, 250);
    ASSERT_TRUE (until ([&] { return editor.hasKeyboardFocus (false); }));
    project.caretAfter ("const float gain", "    parameters.cap");
    const auto line = [&] { return editor.getCaretPos().getLineText().trimCharactersAtEnd ("\r\n").toStdString(); };

    // Ctrl+Space after part of a name: the rest of it, then "(" and the parameter lists.
    user.key (XK_space, true);
    ASSERT_TRUE (project.waitForAnswers (1));
    ASSERT_TRUE (until ([&] { return project.completion().getPopup() != nullptr; }));
    EXPECT_EQ (line(), "    parameters.cap") << "Ctrl+Space types nothing";
    user.key (XK_Return);
    ASSERT_TRUE (until ([&] { return line() == "    parameters.capacity("; })) << line();
    user.key (XK_Escape);
    ASSERT_TRUE (until ([&] { return project.completion().getPopup() == nullptr; }));

    // A member access typed on the keyboard opens the popup by itself.
    project.caretAfter ("const float gain", "    parameters");
    user.key (XK_period);
    ASSERT_TRUE (project.waitForAnswers (2));
    ASSERT_TRUE (until ([&] { return project.completion().getPopup() != nullptr; })) << line();
    auto* popup = project.completion().getPopup();
    ASSERT_TRUE (until ([&] { return popup->isShowing(); }));

    // Its look where it matters: a section header on the background, the first item highlighted.
    const auto picture = popup->createComponentSnapshot (popup->getLocalBounds(), true, 1.0f);
    TestSupport::keepScreenshot (picture, "workspace", "completion-popup");
    const int row = popup->getRowHeight();
    EXPECT_EQ (picture.getPixelAt (picture.getWidth() - 2, row / 2).getARGB(), Code::CompletionPopup::backgroundColour);
    EXPECT_EQ (picture.getPixelAt (2, row + row / 2).getARGB(), Code::CompletionPopup::highlightColour);
    EXPECT_EQ (picture.getPixelAt (2, 2 * row + row / 2).getARGB(), Code::CompletionPopup::backgroundColour);
    EXPECT_FALSE (popup->hasKeyboardFocus (true));
    EXPECT_TRUE (editor.hasKeyboardFocus (false)) << "the keyboard stays in the editor";

    // The space bar types a space; letters narrow; Return inserts the rest and "(".
    user.key (XK_space);
    ASSERT_TRUE (until ([&] { return line() == "    parameters. "; })) << line();
    EXPECT_NE (project.completion().getPopup(), nullptr);
    user.key (XK_BackSpace);
    ASSERT_TRUE (until ([&] { return line() == "    parameters."; }));
    // Backspace with nothing typed closes it; ask again.
    user.key (XK_space, true);
    ASSERT_TRUE (project.waitForAnswers (3));
    ASSERT_TRUE (until ([&] { return project.completion().getPopup() != nullptr; }));
    user.key (XK_a);
    user.key (XK_d);
    ASSERT_TRUE (until ([&] { return project.completion().getPrefix() == "ad"; }));
    user.key (XK_Return);
    ASSERT_TRUE (until ([&] { return line() == "    parameters.add("; })) << line();
    ASSERT_NE (project.completion().getPopup(), nullptr);
    EXPECT_EQ (project.completion().getPopup()->getRows().size(), 4u) << "the parameter lists";
    TestSupport::keepScreenshot (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f), "workspace",
                                 "completion-editor");
    user.key (XK_Escape);
    ASSERT_TRUE (until ([&] { return project.completion().getPopup() == nullptr; }));
    EXPECT_EQ (line(), "    parameters.add(");
}

TEST (AutoCompleteKeys, WorkFromTheDisplaysOwnKeyboard)
{
    const auto run = TestSupport::runSelfOnOwnDisplay ("AutoCompleteOnItsOwnDisplay.*", {}, "1024x768x24");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find (TestSupport::allPassedLine (1)), std::string::npos) << run.output;
}
} // namespace
} // namespace WorkspaceTest

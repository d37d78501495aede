// The alert windows behind the workspace's questions, answered by pressing their buttons.
#include "GuiEnvironment.h"

#include "workspace/dialogs/Dialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// Searches the component tree depth-first and returns the first TextButton whose text matches
// exactly, or null when none does.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

// Queued messages are dispatched first so that an alert opened through the message loop is the
// modal component when it is read. Null means no alert is open.
juce::Component* openAlert()
{
    dispatchPendingMessages();
    return juce::Component::getCurrentlyModalComponent();
}
} // namespace

TEST (Dialogs, AQuestionAnswersWithTheIndexOfTheButtonPressed)
{
    auto dialogs = Code::Dialogs::createAlertWindows();
    const juce::StringArray buttons { "Save", "Discard", "Cancel" };

    for (int chosen = 0; chosen < buttons.size(); ++chosen)
    {
        SCOPED_TRACE (buttons[chosen].toStdString());
        // -2 is an index no button can give, so a callback that never runs fails the comparison.
        int answer = -2;
        dialogs->ask ("Unsaved changes", "Save changes to the current project?", buttons,
                      [&answer] (int index) { answer = index; });

        auto* alert = openAlert();
        ASSERT_NE (alert, nullptr);
        auto* button = findButton (*alert, buttons[chosen]);
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        // The callback is checked only after queued messages run. No modal component may remain,
        // so each round starts with no alert open.
        dispatchPendingMessages();
        EXPECT_EQ (answer, chosen);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

TEST (Dialogs, ANoticeTellsWhenItIsClosed)
{
    auto dialogs = Code::Dialogs::createAlertWindows();
    bool closed = false;
    dialogs->tell ("Create source file", "A file with that name already exists.", true, [&closed] { closed = true; });

    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    auto* ok = findButton (*alert, "OK");
    ASSERT_NE (ok, nullptr);
    ok->triggerClick();
    dispatchPendingMessages();
    // `closed` becomes true only if pressing OK reached the callback.
    EXPECT_TRUE (closed);
}

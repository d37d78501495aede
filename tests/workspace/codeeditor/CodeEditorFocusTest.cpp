// Where the keyboard goes when the code editor is clicked in a window that has lost the X
// input focus (to a menu, a dialog or, under a window manager, the host's own window). The
// window gets the focus back through its own focus change, which the server sends after
// the click; JUCE then hands the keyboard to whatever held it as the window lost the focus.
// The order is driven through the window's peer, as the display's events arrive. The X
// focus is the display's alone: other test programs' windows on a shared display take it
// whenever they like, so these run in a child copy of this program on a display of its own.
#include "EditorFixture.h"

#include "support/OwnDisplay.h"
#include "support/PeerClick.h"

namespace WorkspaceTest
{
namespace
{
// A window holding the code editor beside a part that took the keyboard before it.
struct FocusWindow : juce::Component
{
    explicit FocusWindow (juce::Component& heldBefore) : other (heldBefore)
    {
        addAndMakeVisible (other);
        addAndMakeVisible (editor);
        setBounds (100, 100, 400, 200);
        addToDesktop (0);
        setVisible (true);
    }

    ~FocusWindow() override { removeFromDesktop(); }

    void resized() override
    {
        other.setBounds (0, 0, 100, 20);
        editor.setBounds (0, 30, 400, 170);
    }

    juce::Component& other;
    Code::CodeDocument document;
    juce::CPlusPlusCodeTokeniser tokeniser;
    Code::CodeEditorComponent editor { document, &tokeniser };
};

std::unique_ptr<juce::Component> makeButton() { return std::make_unique<juce::TextButton> ("+"); }
std::unique_ptr<juce::Component> makeComboBox()
{
    auto box = std::make_unique<juce::ComboBox>();
    box->addItem ("first", 1);
    return box;
}
} // namespace

TEST (CodeEditorFocusOnItsOwnDisplay, AClickIntoTheCodeKeepsTheKeyboardWhenTheWindowsFocusChangeComesAfterIt)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    const struct
    {
        const char* heldBefore;
        std::unique_ptr<juce::Component> (*make)();
    } cases[] = { { "a button", makeButton }, { "a combo box", makeComboBox } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.heldBefore);
        const auto other = c.make();
        FocusWindow window (*other);
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        window.editor.loadContent ("int a;\n");

        other->grabKeyboardFocus();
        ASSERT_TRUE (other->hasKeyboardFocus (false));

        // The window loses the focus while the other part holds the keyboard; a click into
        // the code comes, then the window's focus change.
        peer->handleFocusLoss();
        TestSupport::clickThroughPeer (window, window.editor);
        EXPECT_TRUE (window.editor.hasKeyboardFocus (false)) << "the click gave the code the keyboard";
        peer->handleFocusGain();
        EXPECT_TRUE (window.editor.hasKeyboardFocus (false)) << "the window's focus change handed the keyboard back";

        // Keys typed now reach the code.
        peer->handleKeyPress (juce::KeyPress ('x', {}, 'x'));
        EXPECT_TRUE (window.document.getAllContent().contains ("x"));
        dispatchPendingMessages();
    }
}

TEST (CodeEditorFocusOnItsOwnDisplay, AClickIntoTheCodeOfAWindowThatKeptTheFocusSimplyTakesTheKeyboard)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    const auto button = makeButton();
    FocusWindow window (*button);
    button->grabKeyboardFocus();
    ASSERT_TRUE (button->hasKeyboardFocus (false));

    TestSupport::clickThroughPeer (window, window.editor);
    EXPECT_TRUE (window.editor.hasKeyboardFocus (false));
    dispatchPendingMessages();
}

TEST (CodeEditorFocus, AClickIntoTheCodeTakesTheKeyboardWhereverTheWindowsFocusWas)
{
    const auto run = TestSupport::runSelfOnOwnDisplay ("CodeEditorFocusOnItsOwnDisplay.*", {}, "1024x768x24");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find (TestSupport::allPassedLine (2)), std::string::npos) << run.output;
}
} // namespace WorkspaceTest

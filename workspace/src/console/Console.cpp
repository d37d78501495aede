/*
 * A console component showing build output, a debugger command line, and a parsed list of
 * diagnostics. Text passed to write() is queued in a ConsoleQueue, either owned or supplied by the
 * caller, and flush() moves it into the output through printGuarded, which switches output off for
 * good when prints come too close together, pile up or take too long; only clear() switches it
 * back on. The mode decides which children are visible, and Ctrl+wheel events from every child are
 * handed to onCtrlWheel instead of scrolling.
 */
#include "workspace/console/Console.h"

#include "records/Utf8Cut.h"
#include "workspace/console/ConsoleInput.h"
#include "workspace/console/ConsoleOutput.h"

#include <limits>

namespace Code
{
// Lets a Ctrl+wheel be taken by onCtrlWheel before the viewport scrolls.
class Console::ErrorsViewport : public juce::Viewport
{
public:
    std::function<bool (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onCtrlWheel;

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        if (onCtrlWheel == nullptr || ! onCtrlWheel (e, wheel))
            juce::Viewport::mouseWheelMove (e, wheel);
    }
};

Console::Console() : Console (std::make_unique<Engine::ConsoleQueue>(), nullptr) {}

Console::Console (Engine::ConsoleQueue& pendingQueue) : Console (nullptr, &pendingQueue) {}

// `pending` binds to the external queue when one is given, otherwise to the owned one, which is
// null in the external case.
Console::Console (std::unique_ptr<Engine::ConsoleQueue> ownedQueue, Engine::ConsoleQueue* externalQueue)
    : ownQueue (std::move (ownedQueue)), pending (externalQueue != nullptr ? *externalQueue : *ownQueue),
      diagnostics (std::make_unique<Diagnostics>()), errorsViewport (std::make_unique<ErrorsViewport>()),
      output (std::make_unique<Output>()), input (std::make_unique<Input>()),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      lastPrintTime (-std::numeric_limits<double>::infinity())
{
    const auto wheel = [this] (const juce::MouseEvent& e, const juce::MouseWheelDetails& d) {
        return forwardCtrlWheel (e, d);
    };
    output->onCtrlWheel = wheel;
    input->onCtrlWheel = wheel;
    errorsViewport->onCtrlWheel = wheel;
    // Diagnostics checks Ctrl itself and expects no result, so its handler drops the returned
    // flag.
    diagnostics->onCtrlWheel = [this] (const juce::MouseEvent& e, const juce::MouseWheelDetails& d) {
        forwardCtrlWheel (e, d);
    };
    input->addListener (this);

    errorsViewport->setScrollBarsShown (true, false);
    // The viewport does not own the diagnostics; the destructor detaches it before the members are
    // freed.
    errorsViewport->setViewedComponent (diagnostics.get(), false);
    addChildComponent (*errorsViewport);
    addAndMakeVisible (*output);
    addAndMakeVisible (*input);
}

Console::~Console()
{
    input->removeListener (this);
    errorsViewport->setViewedComponent (nullptr, false);
}

juce::Viewport& Console::getErrorsViewport() noexcept { return *errorsViewport; }

//==============================================================================
void Console::write (const char* text)
{
    if (outputEnabled.load())
        pending.write (text);
}

bool Console::flush()
{
    // The queue is emptied even while output is disabled, so text written then is discarded rather
    // than kept.
    const auto bytes = pending.takeBytes();
    if (bytes.empty() || ! outputEnabled.load())
        return false;

    // Cuts the batch to at most flushLimit bytes on a UTF-8 character boundary, but passes the
    // full size so an oversized batch disables output.
    const auto kept = bytes.substr (0, MiniPlugin::Utf8Cut::prefixBytes (bytes, (size_t) flushLimit));
    printGuarded (MiniPlugin::Utf8Cut::toString (kept), (int) bytes.size());
    repaint();
    return true;
}

void Console::print (const juce::String& text) { printGuarded (text, pending.getNumPending()); }

void Console::printGuarded (const juce::String& text, int pendingBytes)
{
    if (! outputEnabled.load())
        return;

    // Measured before printing so the slowness check covers printing and the diagnostics refresh
    // together.
    const double t0 = clock();

    if (text.isNotEmpty())
    {
        // Two non-empty prints less than minimumPrintInterval milliseconds apart disable output;
        // the current text is still shown.
        if (t0 - lastPrintTime < minimumPrintInterval)
            disableWith ("\n[ERROR: Disabling output - too many outputs to process in realtime]");

        lastPrintTime = t0;

        // Remembers whether the view followed the end, so new text only scrolls a view that was
        // already at the bottom.
        const bool atEnd = output->isScrolledToEnd();
        const auto position = output->getViewPosition();

        output->print (text);
        refreshDiagnostics();

        if (atEnd)
            output->scrollToEnd();
        else
            output->setViewPosition (position);

        // Trips when the batch held flushLimit bytes or more.
        if (pendingBytes > flushLimit - 1)
            disableWith ("\n[ERROR: Disabling output - too much text to process in realtime]");
    }

    if (clock() - t0 > slowestPrint)
        disableWith ("\n[ERROR: Disabling output - too slow to process in realtime]");
}

void Console::disableWith (const char* message)
{
    // Printed straight to the output, so the message itself bypasses the guard.
    output->print (message);
    outputEnabled = false;
}

void Console::clear()
{
    // Drops anything still queued before the output is wiped and re-enabled.
    pending.takeBytes();
    output->clear();
    diagnostics->setText ({});
    diagnostics->rebuild();
    outputEnabled = true;
}

void Console::refreshDiagnostics()
{
    // Diagnostics are only reparsed while visible; setMode refreshes them on switching into errors
    // mode.
    if (mode != errorsMode)
        return;

    diagnostics->setText (output->getText());
    resized();
}

void Console::printDebuggerOutput (const juce::String& text)
{
    // Strips carriage returns and doubled lldb prompts, then drops a trailing prompt, since the
    // input already shows one.
    auto cleaned = text.removeCharacters ("\r").replace ("(lldb) (lldb)", "(lldb)");

    if (cleaned.endsWith (debuggerPrompt))
        cleaned = cleaned.dropLastCharacters (juce::String (debuggerPrompt).length());

    print (cleaned);
}

//==============================================================================
void Console::setMode (Mode newMode)
{
    mode = newMode;
    output->setVisible (mode != errorsMode);
    input->setVisible (mode == debugMode);
    errorsViewport->setVisible (mode == errorsMode);
    refreshDiagnostics();
    resized();
}

void Console::setClock (std::function<double()> millisecondClock) { clock = std::move (millisecondClock); }

void Console::resized()
{
    auto area = getLocalBounds();
    // The command line appears only in debug mode, at least 20 pixels tall.
    const int inputHeight = mode == debugMode ? juce::jmax (20, juce::roundToInt (input->getFont().getHeight()) + 8)
                                              : 0;

    input->setBounds (area.removeFromBottom (inputHeight));
    output->setBounds (area);

    // Twice: the first layout may show or hide the scroll bar, which changes the width.
    errorsViewport->setBounds (getLocalBounds());
    for (int pass = 0; pass < 2; ++pass)
    {
        diagnostics->setMinimumHeight (errorsViewport->getMaximumVisibleHeight());
        diagnostics->setSize (juce::jmax (80, errorsViewport->getMaximumVisibleWidth()), diagnostics->getHeight());
        diagnostics->rebuild();
    }
}

bool Console::forwardCtrlWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Returns true only when Ctrl is held and a handler exists; callers then skip their own
    // scrolling.
    if (! e.mods.isCtrlDown() || onCtrlWheel == nullptr)
        return false;

    onCtrlWheel (e, wheel);
    return true;
}

void Console::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! forwardCtrlWheel (e, wheel))
        juce::Component::mouseWheelMove (e, wheel);
}

void Console::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    auto command = editor.getText();

    // The label takes the editor's text after this callback; emptying the editor keeps the
    // command line empty once the command has gone.
    editor.clear();
    // Clearing the label with a notification keeps its text empty after the edit ends.
    input->setText ({}, juce::sendNotification);

    if (onDebuggerCommand == nullptr || command.isEmpty())
        return;

    // The command is sent with a trailing newline, which the debugger needs to run it.
    if (! command.endsWithChar ('\n'))
        command << "\n";

    onDebuggerCommand (command);
}
} // namespace Code

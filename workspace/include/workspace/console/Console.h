// The code panel's text console: what the mini-plugin, the live sound, the build and the
// debugger print. Text arrives from any thread into a pending queue that the message thread
// flushes on each tick of the panel; the console guards itself against a chatty mini-plugin
// by switching its output off (until it is cleared) when text comes too often, too much at
// once, or too slowly to lay out.
#pragma once

#include "engine/feed/ConsoleQueue.h"
#include "workspace/console/Diagnostics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace Code
{
class Console : public juce::Component, private juce::Label::Listener
{
public:
    class Output;
    class Input;
    class ErrorsViewport;

    enum Mode
    {
        none = 0,
        outputMode = 1,
        errorsMode = 2,
        debugMode = 3
    };

    /** Bytes printed by one flush at most; a larger flush also switches the output off. */
    static constexpr int flushLimit = Engine::ConsoleQueue::pendingLimit;
    /** Two prints closer than this switch the output off. */
    static constexpr double minimumPrintInterval = 10.0;
    /** A print that takes longer than this switches the output off. */
    static constexpr double slowestPrint = 100.0;
    /** What the debugger prints before each command it reads. */
    static constexpr const char* debuggerPrompt = "(lldb) ";

    /** A console with a pending queue of its own. */
    Console();
    /** A console that flushes the given queue (the processor's, which the audio thread
        fills); the queue must outlive the console. */
    explicit Console (Engine::ConsoleQueue& pendingQueue);
    ~Console() override;

    //==============================================================================
    /** Any thread except the audio thread (which drains into the queue directly): appends
        text unless the output is off or the queue holds flushLimit bytes or more. */
    void write (const char* text);

    /** Message thread: prints what is pending (its first flushLimit bytes, cut on a
        character boundary) through the guards. False when there was nothing to print or
        the output is off (pending text is then discarded). */
    bool flush();

    /** Message thread: the guarded printer. */
    void print (const juce::String& text);

    /** Message thread: empties the queue and the output and switches the output on. */
    void clear();

    /** Message thread, Errors mode only: gives the output's text to the diagnostics list
        (which reads only what was added since) and lays the console out. */
    void refreshDiagnostics();

    /** Message thread: the debugger's latest output, without carriage returns, doubled
        prompts or a trailing bare prompt. */
    void printDebuggerOutput (const juce::String& text);

    //==============================================================================
    Mode getMode() const noexcept { return mode; }
    /** Shows the output (Output and Debug modes, with the command line in Debug mode) or
        the diagnostics list (Errors mode) and lays the console out. */
    void setMode (Mode newMode);

    bool isOutputEnabled() const noexcept { return outputEnabled.load(); }
    /** The panel switches the output on again when it changes the mode without keeping it. */
    void enableOutput() noexcept { outputEnabled = true; }

    Output& getOutput() noexcept { return *output; }
    Diagnostics& getDiagnostics() noexcept { return *diagnostics; }
    juce::Viewport& getErrorsViewport() noexcept;
    Input& getInput() noexcept { return *input; }
    Engine::ConsoleQueue& getPendingQueue() noexcept { return pending; }

    /** The milliseconds the guards measure with (high-resolution time unless replaced). */
    void setClock (std::function<double()> millisecondClock);

    /** Ctrl with the mouse wheel over any part of the console (the panel's font size).
        The diagnostics list's own callbacks (is a document open, jump to source) are set
        on getDiagnostics(). */
    std::function<void (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onCtrlWheel;

    /** Receives a command typed into the debugger's command line, ending in "\n". */
    std::function<void (const juce::String&)> onDebuggerCommand;

    //==============================================================================
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    Console (std::unique_ptr<Engine::ConsoleQueue> ownedQueue, Engine::ConsoleQueue* externalQueue);

    void printGuarded (const juce::String& text, int pendingBytes);
    void disableWith (const char* message);
    bool forwardCtrlWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);

    void labelTextChanged (juce::Label*) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    Mode mode = none;
    std::atomic<bool> outputEnabled { true };

    std::unique_ptr<Engine::ConsoleQueue> ownQueue;
    Engine::ConsoleQueue& pending;

    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<ErrorsViewport> errorsViewport;
    std::unique_ptr<Output> output;
    std::unique_ptr<Input> input;

    std::function<double()> clock;
    double lastPrintTime; // per console, so two plug-in instances do not silence each other

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Console)
};
} // namespace Code

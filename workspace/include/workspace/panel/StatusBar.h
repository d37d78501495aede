// The code panel's status line: a progress bar that also shows a message and clears it when
// the message's time is up. The time is a deadline on a clock, checked by a timer, so
// repaints neither shorten nor stretch it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Code
{
class StatusBar : public juce::ProgressBar
{
public:
    /** Colour of the progress fill, the bar's own id. */
    static constexpr int stateColourId = 0x1001b00;

    /** Milliseconds on a steady clock. */
    using Clock = std::function<double()>;

    /** A bar showing `progress` (not owned); `clock` defaults to JUCE's millisecond counter. */
    explicit StatusBar (double& progress, Clock clock = {});
    ~StatusBar() override;

    /** Shows the text; with seconds above 0 it is cleared that many seconds from now, with
        seconds below 0 it stays until replaced, with 0 the current time limit is kept. */
    void showText (const juce::String& text, int seconds);

    const juce::String& getText() const noexcept { return text; }

    /** True while a text with a time limit is shown. */
    bool isTimedTextPending() const noexcept { return text.isNotEmpty() && deadline >= 0; }

    /** Clears the text when its time is up; the bar's timer calls it. */
    void checkDeadline();

    /** The button whose colours the bar takes under the window's look (not owned), or null. */
    void setLinkedButton (juce::Button* button) noexcept { linkedButton = button; }

    void paint (juce::Graphics&) override;

private:
    class DeadlineTimer;

    juce::TextButton background;
    double& progress;
    Clock clock;
    juce::String text;
    double deadline = -1; // clock time at which the text is cleared; -1: no limit
    juce::Button* linkedButton = nullptr;
    std::unique_ptr<DeadlineTimer> deadlineTimer;

    JUCE_DECLARE_NON_COPYABLE (StatusBar)
};
} // namespace Code

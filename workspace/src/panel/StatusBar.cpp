/*
 * A progress bar that also shows a short status text, which can expire after a number of seconds.
 * showText stores the text and a deadline read from the injected clock in milliseconds, and a 50
 * ms timer polls checkDeadline until the text expires or is empty. paint draws a button-style
 * background, a progress fill over it and then the text. Progress is read from the shared double
 * the bar was constructed with.
 */
#include "workspace/panel/StatusBar.h"

#include "workspace/look/SharedConstants.h"
#include "workspace/look/WindowLook.h"

namespace Code
{
namespace
{
constexpr int deadlineCheckMs = 50;
}

class StatusBar::DeadlineTimer : public juce::Timer
{
public:
    explicit DeadlineTimer (StatusBar& b) : bar (b) {}
    void timerCallback() override { bar.checkDeadline(); }

private:
    StatusBar& bar;
};

// Without a clock the bar uses JUCE's high-resolution millisecond counter.
StatusBar::StatusBar (double& p, Clock c)
    : juce::ProgressBar (p), progress (p),
      clock (c ? std::move (c) : [] { return juce::Time::getMillisecondCounterHiRes(); }),
      deadlineTimer (std::make_unique<DeadlineTimer> (*this))
{
    setOpaque (false);
    background.setConnectedEdges (juce::Button::ConnectedOnRight);
    setColour (backgroundColourId, Colours::normal);
    setColour (foregroundColourId, juce::Colour (0xff555555));
    setColour (stateColourId, juce::Colour (0xffd3d3d3));
}

// Stopped first so no callback reaches the bar while its members are being destroyed.
StatusBar::~StatusBar() { deadlineTimer->stopTimer(); }

void StatusBar::showText (const juce::String& newText, int seconds)
{
    // A positive count sets a new deadline (clock 1000 ms and 8 seconds give 9000); zero keeps the
    // current one and a negative count keeps the text until replaced.
    if (seconds > 0)
        deadline = clock() + seconds * 1000.0;
    else if (seconds < 0)
        deadline = -1;

    text = newText;
    // Polling starts only when there is a deadline and a text for it to clear.
    if (deadline >= 0 && text.isNotEmpty())
        deadlineTimer->startTimer (deadlineCheckMs);
    repaint();
}

void StatusBar::checkDeadline()
{
    // Nothing can expire, so the timer stops itself.
    if (deadline < 0 || text.isEmpty())
    {
        deadlineTimer->stopTimer();
        return;
    }

    if (clock() >= deadline)
    {
        text.clear();
        deadline = -1;
        deadlineTimer->stopTimer();
        repaint();
    }
}

void StatusBar::paint (juce::Graphics& g)
{
    background.setBounds (getLocalBounds());

    auto colour = findColour (backgroundColourId);
    auto textColour = juce::Colours::black;
    // Under the window look the bar takes the colours of its linked button, on or off, so the two
    // read as one joined control.
    if (linkedButton != nullptr && WindowLook::isWindowLook (getLookAndFeel()))
    {
        const bool on = linkedButton->getToggleState();
        colour = linkedButton->findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
        textColour = linkedButton->findColour (on ? juce::TextButton::textColourOnId
                                                  : juce::TextButton::textColourOffId);
        background.setColour (juce::TextButton::buttonColourId, colour);
    }

    // The helper button borrows the bar's look only while it is drawn and is reset afterwards.
    background.setLookAndFeel (&getLookAndFeel());
    getLookAndFeel().drawButtonBackground (g, background, colour, false, false);
    background.setLookAndFeel (nullptr);

    if (text.isEmpty())
        return;

    const auto width = (float) getWidth(), height = (float) getHeight();
    // The fill spans the inner width times progress, clamped to that width; at 202 px and 0.5 it
    // is 100 px, and the outer jmax keeps the bound non-negative on tiny widths.
    const auto fill = juce::jlimit (0.0f, juce::jmax (0.0f, width - 2.0f), (width - 2.0f) * (float) progress);
    juce::Path bar;
    // Only the left corners are rounded, so a partial fill ends in a straight edge.
    bar.addRoundedRectangle (1.0f, 1.0f, fill, height - 2.0f, 3.0f, 3.0f, true, false, true, false);
    g.setColour (findColour (stateColourId));
    g.fillPath (bar);

    g.setColour (textColour);
    g.setFont (juce::Font (height * 0.6f));
    g.drawText (text, 10, 0, getWidth(), getHeight(), juce::Justification::centredLeft, false);
}
} // namespace Code

// The status line's timed texts on an injected clock, and its painting.
#include "GuiEnvironment.h"
#include "workspace/panel/StatusBar.h"
#include "WindowLikeLook.h"

#include <gtest/gtest.h>

#include <thread>

namespace WorkspaceTest
{
namespace
{
// A status bar driven by a clock the test sets by hand, in milliseconds, and by a progress value
// that the bar reads where it is stored, so later changes to progress show in the next paint.
struct ClockedBar
{
    double now = 1000.0, progress = 0.0;
    // now and progress are declared before bar, so they are initialised before the bar is built
    // from them.
    Code::StatusBar bar { progress, [this] { return now; } };

    ClockedBar() { bar.setBounds (0, 0, 200, 21); }

    juce::Image snapshot() { return bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f); }
};
} // namespace

TEST (StatusBar, TimedTextIsClearedWhenItsSecondsHavePassedHoweverOftenItIsPainted)
{
    ClockedBar f;
    f.bar.showText ("Build successful.", 12);
    EXPECT_TRUE (f.bar.isTimedTextPending());

    for (int i = 0; i < 500; ++i)
        (void) f.snapshot();
    // 12 seconds is 12,000 ms: at 11,999 ms the text stays, and one more millisecond reaches the
    // deadline exactly.
    f.now += 11'999.0;
    f.bar.checkDeadline();
    EXPECT_EQ (f.bar.getText(), "Build successful.") << "repaints do not shorten it";

    f.now += 1.0;
    f.bar.checkDeadline();
    EXPECT_EQ (f.bar.getText(), "");
    EXPECT_FALSE (f.bar.isTimedTextPending());
}

TEST (StatusBar, NegativeSecondsMeanNoLimitAndZeroKeepsTheLimit)
{
    ClockedBar f;
    f.bar.showText ("Debugger ready. Click Attach to start.", -1);
    f.now += 1.0e9;
    f.bar.checkDeadline();
    EXPECT_EQ (f.bar.getText(), "Debugger ready. Click Attach to start.");
    EXPECT_FALSE (f.bar.isTimedTextPending());

    f.bar.showText ("first", 5);
    f.now += 4000.0;
    // "first" was shown at 1000 with 5 seconds, so its deadline is 6000; "second" is shown at 5000
    // with 0, keeps that deadline, and is cleared at 6000.
    f.bar.showText ("second", 0); // keeps the first text's deadline
    f.now += 999.0;
    f.bar.checkDeadline();
    EXPECT_EQ (f.bar.getText(), "second");
    f.now += 1.0;
    f.bar.checkDeadline();
    EXPECT_EQ (f.bar.getText(), "");

    f.bar.showText ("third", 2);
    f.bar.showText ("fourth", -1);
    f.now += 1.0e9;
    f.bar.checkDeadline();
    EXPECT_EQ (f.bar.getText(), "fourth") << "a text without limit cancels the earlier deadline";
}

TEST (StatusBar, ItsOwnTimerClearsTheTextOnTheMessageLoop)
{
    ClockedBar f;
    f.bar.showText ("Debugging stopped.", 3);
    f.now += 3000.0;
    // The bar's own timer has to call checkDeadline; the loop waits up to 100 × 10 ms = 1 second.
    for (int i = 0; i < 100 && f.bar.getText().isNotEmpty(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        dispatchPendingMessages();
    }
    EXPECT_EQ (f.bar.getText(), "");
}

TEST (StatusBar, ProgressFillIsDrawnOnlyWithAText)
{
    ClockedBar f;
    const juce::Colour state (0xff40c040);
    f.bar.setColour (Code::StatusBar::stateColourId, state);
    f.progress = 0.5;

    auto image = f.snapshot();
    EXPECT_NE (image.getPixelAt (50, 10), state) << "no text: no fill";

    f.bar.showText ("Compiling...", -1);
    image = f.snapshot();
    EXPECT_EQ (image.getPixelAt (50, 10), state);
    // With a width of 200 and progress 0.5, (200 - 2) × 0.5 = 99 pixels are filled, so x = 98 is
    // filled and x = 120 is not.
    EXPECT_EQ (image.getPixelAt (98, 10), state) << "up to (width - 2) x progress";
    EXPECT_NE (image.getPixelAt (120, 10), state);
}

TEST (StatusBar, UnderTheWindowLookItTakesTheLinkedButtonsColours)
{
    // A look that implements Code::WindowLook is the window's look.
    WindowLikeLook windowLook (juce::Colours::white);
    juce::TextButton debugButton ("Debug");
    debugButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff102030));
    debugButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xfff0d080));

    ClockedBar f;
    f.bar.setLookAndFeel (&windowLook);
    f.bar.setLinkedButton (&debugButton);

    // The sample is taken at the bar's right-hand part, away from the fill and the text's start.
    auto centre = [&] { return f.snapshot().getPixelAt (150, 10); };
    EXPECT_LT (centre().getBrightness(), 0.35f) << "the button colour";
    debugButton.setToggleState (true, juce::dontSendNotification);
    const auto on = centre();
    EXPECT_GT (on.getBrightness(), 0.6f) << "the on colour while toggled";
    EXPECT_GT (on.getRed(), on.getBlue() + 0x30) << "the on colour's yellow";

    f.bar.setLookAndFeel (nullptr);
    EXPECT_GT (centre().getRed(), 0xe0) << "any other look: the bar's own background colour";
}
} // namespace WorkspaceTest

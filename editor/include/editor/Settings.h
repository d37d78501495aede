// The "Project" tab. Its four buttons stand where the tab places them, and the window is
// their listener; the project and preset choosers, the language and optimisation choices
// and the load meter take their places beside them when they arrive.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Ui
{
class Settings : public juce::Component
{
public:
    /** Buttons reporting to `window`, which outlives the panel. */
    explicit Settings (juce::Button::Listener& window);
    ~Settings() override;

    juce::TextButton addButton { "+" };
    juce::TextButton moreButton { "..." };
    juce::TextButton aboutButton { "About" };
    juce::TextButton copyButton { "Copy Settings to Clipboard" };

    /** The four buttons, in the order above. */
    std::array<juce::TextButton*, 4> getButtons() { return { &addButton, &moreButton, &aboutButton, &copyButton }; }

private:
    juce::Button::Listener& window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings)
};
} // namespace Ui

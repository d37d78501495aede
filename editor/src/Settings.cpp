/*
 * Builds the settings panel's four buttons at fixed positions and sends every press to one window
 * listener. The window must still exist when the panel is destroyed, because the destructor
 * detaches that listener again.
 */
#include "editor/Settings.h"

#include "workspace/look/ButtonFocus.h"

namespace Ui
{
Settings::Settings (juce::Button::Listener& windowToUse) : window (windowToUse)
{
    addButton.setBounds (150, 30, 30, 20);
    moreButton.setBounds (179, 30, 30, 20);
    aboutButton.setBounds (150, 60, 59, 20);
    copyButton.setBounds (15, 140, 194, 20);

    // "+" and "..." read as one split button.
    addButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    moreButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    for (auto* button : getButtons())
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (240, 240, 240));
        // The window tells these buttons apart by address, comparing against settings->addButton
        // and the others in buttonClicked.
        button->addListener (&window);
        Code::ButtonFocus::leaveKeyboardFocus (*button);
        addAndMakeVisible (*button);
    }
}

Settings::~Settings()
{
    for (auto* button : getButtons())
        button->removeListener (&window);
}
} // namespace Ui

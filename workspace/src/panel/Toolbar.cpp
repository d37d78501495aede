/*
 * Builds the code panel's buttons from one table of looks, held in the order of Component's button
 * indices, and owns them. Each button reports clicks and state changes to the listener passed in.
 * addTo puts all but Resume on the panel, layOut places them in a row and returns where the status
 * bar ends, and takeWindowColours lets the window's look colour them, once.
 */
#include "panel/Toolbar.h"

#include "workspace/look/ButtonFocus.h"
#include "workspace/look/SharedConstants.h"
#include "workspace/panel/Component.h"

#include <utility>

namespace Code
{
namespace
{
struct ButtonLook
{
    const char* text;
    juce::Colour colour, onColour;
    bool clickToggles;
    int connectedEdges;
};

constexpr int bothEdges = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
const juce::Colour offOnColour { 0xff808080 };
} // namespace

Toolbar::Toolbar (juce::Button::Listener& listener)
{
    // Rows pair with Component's button indices by position, so a new button needs a row at the
    // matching index.
    const ButtonLook looks[Component::numButtons] = {
        { "Resume", Colours::debug, Colours::debug, false, bothEdges },
        { "Debug", Colours::normal, Colours::debug, true, bothEdges },
        { "Help", Colours::normal, offOnColour, true, bothEdges },
        { "Save", Colours::normal, offOnColour, false, bothEdges },
        { "Unload", Colours::normal, offOnColour, false, bothEdges },
        // Build's toggle marks a release build under way; the panel sets it itself, so a
        // build started by Ctrl+B is marked as one started by the button.
        { "Build", Colours::normal, Colours::accent, false, juce::Button::ConnectedOnLeft },
    };
    for (const auto& look : looks)
    {
        auto button = std::make_unique<juce::TextButton> (look.text);
        button->setColour (juce::TextButton::buttonColourId, look.colour);
        button->setColour (juce::TextButton::buttonOnColourId, look.onColour);
        button->setClickingTogglesState (look.clickToggles);
        button->setConnectedEdges (look.connectedEdges);
        // Every button starts off, and no listener hears about it.
        button->setToggleState (false, juce::dontSendNotification);
        button->addListener (&listener);
        button->getProperties().set ("ui2BelmorButton", true);
        ButtonFocus::leaveKeyboardFocus (*button);
        buttons.push_back (std::move (button));
    }
}

void Toolbar::addTo (juce::Component& panel)
{
    for (int i = 0; i < Component::numButtons; ++i)
        if (i != Component::resumeButton)
            panel.addAndMakeVisible (*buttons[(size_t) i]);
}

void Toolbar::takeWindowColours()
{
    // exchange returns the earlier value, so any call after the first returns here.
    if (std::exchange (coloursTaken, true))
        return;

    for (auto& button : buttons)
    {
        button->removeColour (juce::TextButton::buttonColourId);
        button->removeColour (juce::TextButton::buttonOnColourId);
    }
}

int Toolbar::layOut (int x, int height)
{
    // Each button n goes at x plus 46 times n and is 47 px wide, so neighbours overlap by one
    // pixel where their connected edges meet.
    for (int n = Component::buildButton; n >= Component::debugButton; --n)
        buttons[(size_t) n]->setBounds (x + 46 * n, 0, 47, height);
    auto& resume = *buttons[Component::resumeButton];
    // Resume gets its bounds even while hidden, so it appears in place when shown.
    resume.setBounds (x - 10, 0, 57, height);
    return resume.isVisible() ? resume.getX() : buttons[Component::debugButton]->getX();
}
} // namespace Code

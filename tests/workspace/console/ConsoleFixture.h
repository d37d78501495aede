// A console on a desktop-free message thread, with a clock the test moves by hand.
#pragma once

#include "workspace/console/Console.h"
#include "workspace/console/ConsoleOutput.h"

#include "support/Screenshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a picture of a console test beside the test output. */
inline void saveScreenshot (const juce::Image& image, const char* name)
{
    TestSupport::keepScreenshot (image, "workspace", juce::String (name).upToLastOccurrenceOf (".png", false, false));
}

struct ManualClock
{
    double now = 1000.0;
    double stepPerRead = 0.0; // added after every reading: time that passes inside a print

    std::function<double()> function()
    {
        return [this] {
            const double t = now;
            now += stepPerRead;
            return t;
        };
    }
};

struct ConsoleFixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    ManualClock clock;
    Code::Console console;

    explicit ConsoleFixture (int width = 800, int height = 300)
    {
        console.setClock (clock.function());
        console.setMode (Code::Console::outputMode);
        console.setSize (width, height);
        console.getOutput().setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xfff5f5f5));
    }

    juce::String shown() { return console.getOutput().getText(); }
};

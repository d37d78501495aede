// Questions answered without a person: the name question with a C++ project of the given
// name, every other question with its first button, notices collected, no file chosen.
#pragma once

#include "workspace/project/ProjectCommands.h"
#include "workspace/dialogs/ProjectDialogs.h"

class NamingDialogs : public Code::ProjectDialogs
{
public:
    explicit NamingDialogs (juce::String nameToGive) : name (std::move (nameToGive)) {}

    void ask (const juce::String&, const juce::String&, const juce::StringArray&,
              std::function<void (int)> onAnswer) override
    {
        onAnswer (0);
    }
    void tell (const juce::String&, const juce::String& message, bool, std::function<void()> done) override
    {
        told.add (message);
        if (done)
            done();
    }
    void askForText (const juce::String&, const juce::String&, const juce::StringArray&,
                     std::function<void (int, const juce::String&)> onAnswer) override
    {
        onAnswer (Code::ProjectCommands::cppButton, name);
    }
    void chooseFileToOpen (const juce::String&, const juce::File&, const juce::String&,
                           std::function<void (const juce::File&)> onChosen) override
    {
        onChosen ({});
    }

    juce::StringArray told;

private:
    juce::String name;
};

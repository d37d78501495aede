// Starts JUCE's message manager and GUI once for a whole test program (one GoogleTest
// environment), so components, fonts and images can be used by every test. Include it in
// exactly one source file of a GUI test program and register it there.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace TestSupport
{

class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

} // namespace TestSupport

// The desktop's global scale set for one scope and put back however the scope ends: a
// failed assertion returns from the test early, and every later test of the program would
// otherwise run at the scale it left.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TestSupport
{
class ScopedGlobalScale
{
public:
    explicit ScopedGlobalScale (float scale) : before (juce::Desktop::getInstance().getGlobalScaleFactor())
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    }

    ~ScopedGlobalScale() { juce::Desktop::getInstance().setGlobalScaleFactor (before); }

    ScopedGlobalScale (const ScopedGlobalScale&) = delete;
    ScopedGlobalScale& operator= (const ScopedGlobalScale&) = delete;

private:
    float before;
};
} // namespace TestSupport

/*
 * Answers questions about the loaded mini-plugin's controls from facts a load recorded: the scopes
 * they group into, the span a scope covers, and whether a control is an input.
 */
#include "engine/hosts/LoadFacts.h"

namespace Engine
{
juce::StringArray LoadFacts::getScopes (int count) const
{
    juce::StringArray scopes;
    if (! partsNamed || ! partsMeant)
        return scopes;

    const int known = juce::jmin (count, (int) controls.size());
    for (int i = 0; i < known; ++i)
        if (const auto& scope = controls[(size_t) i].scope; scope.isNotEmpty() && ! scope.equalsIgnoreCase ("root"))
            scopes.addIfNotAlreadyThere (scope);

    return scopes;
}

juce::Range<int> LoadFacts::getScopeRange (const juce::String& scope, int count) const
{
    count = juce::jmax (0, count);
    int start = 0, length = count;

    if (scope.isNotEmpty() && partsNamed)
    {
        const int known = juce::jmin (count, (int) controls.size());
        for (int i = 0; i < known; ++i)
        {
            const auto& control = controls[(size_t) i];
            if (control.scope != scope)
                continue;
            start = control.start >= 0 ? juce::jmin (control.start, count) : 0;
            length = control.size;
            break;
        }
    }

    // The span is clamped inside count; for example, count 8 with a scope starting at 6 and sized
    // 4 gives start 6, length 2.
    return juce::Range<int>::withStartAndLength (start, juce::jlimit (0, count - start, length));
}

bool LoadFacts::isInput (int index) const
{
    return juce::isPositiveAndBelow (index, (int) controls.size()) && controls[(size_t) index].input;
}
} // namespace Engine

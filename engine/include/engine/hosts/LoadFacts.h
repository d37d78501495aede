// What the window shows of the loaded mini-plugin, taken by the load that brought it in (on
// the loading thread, before the mini-plugin plays): whether one is loaded, whether it is a
// debug build, its picture, and the parts its controls belong to. The window reads this copy
// instead of the mini-plugin, so it never calls into what plays and never holds the lock the
// blocks play under; nothing in it points into memory a later load frees.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Engine
{
class LoadFacts
{
public:
    /** One control's place among a Sound's parts, as its metadata exports answered. */
    struct ControlPart
    {
        juce::String scope; // the part's name; empty when the sound names none or it cannot be read
        int start = 0;      // the part's first control
        int size = 0;       // the part's number of controls
        bool input = false; // the control is the part's input
    };

    bool loaded = false;
    bool debugBuild = false;
    juce::MemoryBlock background; // the decoded picture; empty when there is none

    // A Sound's parts: whether it exports the part names, whether its metadata version says
    // they are meant (not 0), and each control's part, in control order.
    bool partsNamed = false;
    bool partsMeant = false;
    std::vector<ControlPart> controls;

    /** The part names other than "root" (in any case), each once in control order, among
        the first count controls; empty when the parts are not meant. */
    juce::StringArray getScopes (int count) const;

    /** The controls of the first of the first count controls whose part is scope: from its
        part's start (0 when negative, at most count) for the part's size, kept within the
        count. All count controls for an empty scope, one no control names, or a mini-plugin
        that names no parts. */
    juce::Range<int> getScopeRange (const juce::String& scope, int count) const;

    /** Whether control index is its part's input; false outside the controls. */
    bool isInput (int index) const;
};
} // namespace Engine

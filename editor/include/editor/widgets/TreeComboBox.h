// A combo box whose items can stand for paths in nested folders: an item's path is the one
// stored for it, or its text behind the names of the submenus that hold it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace Ui
{
class TreeComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    /** The stored path of an item id, when there is one; otherwise the texts of the submenus
        on the way to the item and its own, joined by backslashes; empty for an id the box
        does not hold. */
    juce::String getItemPath (int itemId);

    /** Paths that stand for items whatever their texts say. */
    std::map<int, juce::String> itemPaths;
};
} // namespace Ui

/*
 * Finds an item's path through nested submenus, joined by backslashes. A stored path is used
 * first; otherwise the root menu is searched depth first.
 */
#include "editor/widgets/TreeComboBox.h"

namespace Ui
{
namespace
{
juce::String pathIn (const juce::PopupMenu& menu, int itemId)
{
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();
        if (item.subMenu != nullptr)
        {
            // A submenu's text is prefixed only when the item lies inside it. For example, item 7
            // under Drums, then Kicks, gives Drums\Kicks\Kick; id 0 never matches.
            if (const auto inner = pathIn (*item.subMenu, itemId); inner.isNotEmpty())
                return item.text + "\\" + inner;
        }
        else if (item.itemID == itemId && itemId != 0)
        {
            return item.text;
        }
    }
    return {};
}
} // namespace

juce::String TreeComboBox::getItemPath (int itemId)
{
    if (const auto stored = itemPaths.find (itemId); stored != itemPaths.end())
        return stored->second;
    return pathIn (*getRootMenu(), itemId);
}
} // namespace Ui

/*
 * A combo box that lets long labels shrink slightly. When a reference item is set, it builds its
 * own popup in which both the selected item and the reference item are ticked. The refresh
 * callback runs before any popup and may delete the box, so a safe pointer is checked afterwards.
 */
#include "editor/widgets/SoundSourceComboBox.h"

namespace Ui
{
SoundSourceComboBox::SoundSourceComboBox() { narrowLabels(); }

void SoundSourceComboBox::narrowLabels()
{
    // Long file names squeeze a little before they are cut.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setMinimumHorizontalScale (0.9f);
}

// Narrowing is applied again after the base class has rebuilt its children for the new look.
void SoundSourceComboBox::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();
    narrowLabels();
}

juce::PopupMenu SoundSourceComboBox::makePopupMenu()
{
    auto menu = *getRootMenu();
    const int selected = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
    {
        auto& item = items.getItem();
        // Items with id 0, such as separators and headers, keep their tick state.
        if (item.itemID != 0)
            item.isTicked = item.itemID == selected || item.itemID == referenceId;
    }
    return menu;
}

void SoundSourceComboBox::showPopup()
{
    juce::Component::SafePointer<SoundSourceComboBox> safe (this);
    if (refresh)
        refresh();
    if (safe == nullptr)
        return;

    // With no reference item, the standard popup already ticks the selection.
    if (referenceId == 0)
        return juce::ComboBox::showPopup();

    auto menu = makePopupMenu();
    auto& look = getLookAndFeel();
    menu.setLookAndFeel (&look);
    // The popup outlives the call: the box may be gone by the time the user chooses.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safe] (int chosen) {
        if (safe == nullptr)
            return;
        safe->hidePopup();
        if (chosen != 0)
            safe->setSelectedId (chosen, juce::sendNotificationAsync);
    });
}
} // namespace Ui

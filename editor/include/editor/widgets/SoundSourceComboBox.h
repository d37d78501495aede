// The window's source chooser: it refreshes its items just before its popup opens (the
// "sounds" folder may have changed since), and it can tick a second item beside the
// selection, the reference sound a live session listens to.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Ui
{
class SoundSourceComboBox : public juce::ComboBox
{
public:
    SoundSourceComboBox();

    /** Run before the popup opens; may be empty. It may refill the box. */
    std::function<void()> refresh;
    /** An item shown ticked beside the selection; 0 for none. */
    int referenceId = 0;

    /** The menu the popup shows: a copy of the box's own in which exactly the items of the
        selected id and of referenceId are ticked, submenus included. */
    juce::PopupMenu makePopupMenu();

    void showPopup() override;
    void lookAndFeelChanged() override;

private:
    void narrowLabels();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundSourceComboBox)
};
} // namespace Ui

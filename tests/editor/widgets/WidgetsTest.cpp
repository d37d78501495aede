// The window's small widgets on their own: the tree combo box's item paths, the meters'
// texts, the source box's popup with its second tick, and the wheels dragged by the display's
// own pointer under Xvfb (a pitch wheel springs back, a modulation wheel stays).
#include "editor/widgets/CPUMeter.h"
#include "editor/widgets/Meter.h"
#include "editor/widgets/SoundSourceComboBox.h"
#include "editor/widgets/TreeComboBox.h"
#include "editor/widgets/Wheel.h"

#include "../GuiEnvironment.h"
#include "support/PointerAsUser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST (TreeComboBox, AnItemsPathIsItsStoredPathOrItsSubmenusAndItsText)
{
    Ui::TreeComboBox box;
    box.addItem ("Top", 1);
    juce::PopupMenu synths, modulation;
    modulation.addItem (3, "FM");
    modulation.addItem (4, "Ring");
    synths.addItem (2, "Pad");
    synths.addSubMenu ("Modulation", modulation);
    box.getRootMenu()->addSubMenu ("Synths", synths);
    box.addItem ("Renamed", 5);
    box.itemPaths[5] = "/home/user/Projects/Old name";

    const struct
    {
        int id;
        const char* path;
    } cases[] = {
        { 1, "Top" },
        { 2, "Synths\\Pad" },
        { 3, "Synths\\Modulation\\FM" },
        { 4, "Synths\\Modulation\\Ring" },
        { 5, "/home/user/Projects/Old name" }, // the stored path wins over the item's text
        { 9, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (box.getItemPath (c.id), c.path) << "item " << c.id;
}

TEST (Meters, TheCpuMeterReadsAPercentageWithOneDecimalAndTheMeterReadsNothing)
{
    Ui::CPUMeter cpu;
    Ui::Meter meter;
    EXPECT_EQ (cpu.getTextFromValue (12.5), "12.5%");
    EXPECT_EQ (cpu.getTextFromValue (0.0), "0.0%");
    EXPECT_EQ (meter.getTextFromValue (12.5), "");
}

/** The ids of the menu's ticked items, submenus included. */
std::vector<int> tickedIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        if (items.getItem().isTicked)
            ids.push_back (items.getItem().itemID);
    return ids;
}

TEST (SoundSourceComboBox, WithAReferenceItsPopupTicksTheSelectionAndTheReferenceOnly)
{
    Ui::SoundSourceComboBox box;
    juce::PopupMenu references;
    references.addItem (3, "Game input");
    references.addItem (4, "drums.wav", true, true); // ticked when the menu was made
    box.addItem ("Instance 1", 1);
    box.addItem ("Instance 2", 2);
    box.getRootMenu()->addSubMenu ("Reference sounds", references);
    box.setSelectedId (2, juce::dontSendNotification);

    EXPECT_EQ (tickedIds (box.makePopupMenu()), (std::vector<int> { 2 }));
    box.referenceId = 3;
    EXPECT_EQ (tickedIds (box.makePopupMenu()), (std::vector<int> { 2, 3 }));
    EXPECT_EQ (tickedIds (*box.getRootMenu()), (std::vector<int> { 4 })) << "the box's own menu is left alone";
}

TEST (SoundSourceComboBox, RefreshesBeforeItsPopupOpensAndAChoiceAfterTheBoxIsGoneReachesNothing)
{
    auto box = std::make_unique<Ui::SoundSourceComboBox>();
    int refreshes = 0;
    box->refresh = [&] {
        ++refreshes;
        box->clear (juce::dontSendNotification);
        box->addItem ("fresh.wav", 7);
    };
    box->referenceId = 7;
    box->showPopup();
    EXPECT_EQ (refreshes, 1);
    EXPECT_EQ (box->getItemText (0), "fresh.wav");

    // The popup stays open while the box goes; closing it later touches no freed box.
    box.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    dispatchPendingMessages();
}

// A wheel in a window of its own, dragged upwards by the display's pointer and let go.
struct DraggedWheel
{
    DraggedWheel (double maximum, float centre)
    {
        wheel.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        wheel.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        wheel.setRange (0.0, maximum, 0.0);
        wheel.setValue (centre, juce::dontSendNotification);
        wheel.centre = centre;
        wheel.setBounds (0, 0, 120, 120);
        holder.setSize (120, 120);
        holder.addAndMakeVisible (wheel);
        holder.addToDesktop (0);
        holder.setTopLeftPosition (40, 40);
        holder.setVisible (true);
        dispatchUntil ([this] { return holder.isShowing(); });
    }

    void drag()
    {
        const auto window = (unsigned long) (juce::pointer_sized_uint) holder.getPeer()->getNativeHandle();
        // The last value the drag gave, before the release has its say.
        wheel.onValueChange = [this] {
            if (wheel.isMouseButtonDown())
                valueWhileHeld = wheel.getValue();
        };
        dragAsUser (pointer, window, { 60, 60 }, { 60, 10 }, wheel);
        // The spring-back is sent asynchronously.
        dispatchPendingMessages();
    }

    juce::Component holder;
    Ui::Wheel wheel;
    TestSupport::PointerAsUser pointer;
    double valueWhileHeld = 0.0;
};

TEST (Wheel, APitchWheelSpringsBackToItsCentreWhenLetGo)
{
    DraggedWheel pitch (16383.0, 8192.0f);
    pitch.drag();
    EXPECT_GT (pitch.valueWhileHeld, 8192.0) << "the drag moved the wheel";
    EXPECT_TRUE (dispatchUntil ([&] { return pitch.wheel.getValue() == 8192.0; })) << pitch.wheel.getValue();
}

TEST (Wheel, AModulationWheelStaysWhereItWasLetGo)
{
    DraggedWheel modulation (127.0, 0.0f);
    modulation.drag();
    EXPECT_GT (modulation.valueWhileHeld, 0.0) << "the drag moved the wheel";
    for (int i = 0; i < 10; ++i)
        dispatchPendingMessages();
    EXPECT_EQ (modulation.wheel.getValue(), modulation.valueWhileHeld);
}
} // namespace

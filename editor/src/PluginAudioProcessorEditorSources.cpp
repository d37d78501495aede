// The source box: what it offers in each mode (test sounds, voices, the user's "sounds"
// folder, demo songs), what a choice loads, and the demo song's bar slider.
#include "editor/PluginAudioProcessorEditor.h"

#include "editor/AudioFileMenu.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "engine/sources/DemoSongs.h"
#include "engine/sources/TestSounds.h"
#include "toolchain/Folders.h"

#include <cmath>

namespace Ui
{
namespace
{
/** The id of the first item, submenus included, whose text is text and which is not one of
    the files; 0 when there is none. */
int idOfText (const juce::PopupMenu& menu, const juce::String& text, const std::map<int, juce::String>& files)
{
    // The iterator is recursive, so items inside submenus such as "Voices" are found too.
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
    {
        const auto& item = items.getItem();
        // Items with id 0, submenu parents and file items are skipped, so a file named like a test
        // sound is never matched.
        if (item.itemID != 0 && item.subMenu == nullptr && item.text == text && files.count (item.itemID) == 0)
            return item.itemID;
    }
    // 0 means no match; refreshSourceList then keeps the text without a selected item.
    return 0;
}
} // namespace

void PluginAudioProcessorEditor::styleSourceBox()
{
    sourceBox.addListener (this);
    sourceBox.removeColour (juce::ComboBox::backgroundColourId);
    sourceBox.setLookAndFeel (&lookTheme);
    sourceBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::black);
    sourceBox.setJustificationType (juce::Justification::centred);
}

void PluginAudioProcessorEditor::fillTestSourceMenu (juce::NotificationType notification)
{
    sourceBox.clear (juce::dontSendNotification);
    // Ids are numbered from 1 in order, so in sound mode "Live Input" is id 1, which
    // chooseTestSource relies on.
    int id = 0;

    if (soundMode)
    {
        sourceBox.addItem ("Live Input (e.g. loopback)", ++id);
        sourceBox.addSeparator();
    }

    for (const auto* name : Engine::TestSounds::names)
        sourceBox.addItem (name, ++id);
    sourceBox.addSeparator();

    juce::PopupMenu voices;
    // Voices continue the same numbering after the test sounds.
    for (const auto* name : Engine::TestSounds::voices)
        voices.addItem (++id, name);
    sourceBox.getRootMenu()->addSubMenu ("Voices", voices);

    // Cleared so that the map holds only the files added by this fill.
    referenceSounds.clear();
    addAudioFileMenu (*sourceBox.getRootMenu(), Toolchain::getProjectsFolder().getChildFile ("sounds"), id,
                      referenceSounds, {});

    if (! soundMode)
    {
        sourceBox.addSeparator();
        // chooseTestSource shows "Plot" on the start button when the chosen text starts with
        // "Plot".
        sourceBox.addItem ("Plot Impulse Response", ++id);
    }
    else
    {
        sourceBox.addSeparator();
        // connectLiveItem is a fixed id outside the sequential numbering, and comboBoxChanged
        // treats it as a command.
        sourceBox.addItem ("Connect to live sound...", connectLiveItem);
    }

    styleSourceBox();
    sourceBox.setSelectedItemIndex (0, notification);
}

void PluginAudioProcessorEditor::fillMidiSongMenu()
{
    sourceBox.clear (juce::dontSendNotification);
    // Song ids are the song index plus 1, since id 0 means nothing selected; chooseSong subtracts
    // 1.
    for (int song = 0; song < Engine::DemoSongs::numSongs; ++song)
        sourceBox.addItem (Engine::DemoSongs::getFileName (song), song + 1);
    sourceBox.setVisible (! processor.isSoundMode());
    sourceBox.addSeparator();
    styleSourceBox();
    // The async notification makes comboBoxChanged load the first song.
    sourceBox.setSelectedItemIndex (0, juce::sendNotificationAsync);
}

void PluginAudioProcessorEditor::refreshSourceList()
{
    // An instrument's box holds demo songs, which this refresh does not rebuild.
    if (instrument)
        return;

    // A built live menu is only marked dirty and rebuilt by running the timer callback at once.
    if (liveMenuBuilt)
    {
        liveMenuDirty = true;
        timerCallback();
        return;
    }

    // The choice is remembered before the rebuild: by path for a file, which can get a new id,
    // otherwise by text.
    const auto chosen = referenceSounds.find (sourceBox.getSelectedId());
    const juce::String file = chosen != referenceSounds.end() ? chosen->second : juce::String();
    const juce::String text = sourceBox.getText();

    fillTestSourceMenu (juce::dontSendNotification);

    int id = 0;
    if (file.isNotEmpty())
    {
        // With several items for the same path, the last one in id order wins.
        for (const auto& [itemId, path] : referenceSounds)
            if (path == file)
                id = itemId;
    }
    else
    {
        id = idOfText (*sourceBox.getRootMenu(), text, referenceSounds);
    }

    if (id != 0)
    {
        sourceBox.setSelectedId (id, juce::dontSendNotification);
    }
    else
    {
        sourceBox.setSelectedId (0, juce::dontSendNotification);
        // Nothing matched: the selection is cleared, but the old text stays shown.
        sourceBox.setText (text, juce::dontSendNotification);
    }
    // savedSourceId becomes 0 when the choice could not be found again.
    savedSourceId = id;
}

//==============================================================================
void PluginAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &sourceBox)
        return;

    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    const int id = sourceBox.getSelectedId();

    if (id == connectLiveItem)
    {
        // The item is a command: the box goes back to the source that plays.
        sourceBox.setSelectedId (savedSourceId, juce::dontSendNotification);
        connectLiveFromFile();
    }
    else if (liveMenuBuilt)
        chooseLiveSource (id);
    else if (id != 0 && instrument)
        chooseSong (id);
    else if (id != 0)
        chooseTestSource (id);

    // The handlers above can delete the editor, so focus is restored only if it still exists.
    if (safe != nullptr)
        refocusKeyboard();
}

void PluginAudioProcessorEditor::chooseLiveSource (int) { jassertfalse; }

void PluginAudioProcessorEditor::chooseSong (int id)
{
    savedSourceId = id;
    processor.stopTestSource();
    processor.setSongIndex (id - 1);
    // The song is loaded by its item text, the demo song's file name set in fillMidiSongMenu.
    processor.loadMidiSong (sourceBox.getItemText (sourceBox.indexOfItemId (id)).toRawUTF8());
    processor.loadAccompaniment (Engine::DemoSongs::getAccompaniment (id - 1));
    setSongRange (Engine::DemoSongs::getNumBars (id - 1));
}

void PluginAudioProcessorEditor::chooseTestSource (int id)
{
    const int previousId = savedSourceId;
    savedSourceId = id;

    // Id 1 is "Live Input" only in sound mode; elsewhere id 1 is the first test sound.
    if (soundMode && id == 1)
    {
        processor.stopTestSource();
        processor.liveInput = true;
        return;
    }

    const juce::String text = sourceBox.getText();
    // The playing state is read before loading, so the new source restarts only if the old one was
    // playing.
    const bool wasPlaying = soundMode ? processor.transportPlaying.load() : processor.isTestSourcePlaying();
    bool loaded = false;

    if (const auto file = referenceSounds.find (id); file != referenceSounds.end())
    {
        loaded = processor.loadTestFile (file->second);
        if (! loaded)
        {
            // The box must name what plays: the source that played before stays, and so does
            // its item.
            savedSourceId = previousId;
            // A file that fails to load leaves the previous source playing and its item selected.
            sourceBox.setSelectedId (previousId, juce::dontSendNotification);
            showStatus ("Could not read " + juce::File (file->second).getFileName(), 5);
            return;
        }
    }
    else
    {
        loaded = processor.loadTestSound (text.toRawUTF8());
    }

    if (soundMode)
        processor.liveInput = false;
    if (loaded && wasPlaying)
        processor.playTestSourceFromStart();

    transport[startButton].setButtonText (text.startsWith ("Plot") ? "Plot" : (soundMode ? "Start" : "Play"));
}

//==============================================================================
void PluginAudioProcessorEditor::setUpSongSlider()
{
    songSlider.setSliderStyle (juce::Slider::LinearBar);
    songSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    songSlider.setLookAndFeel (&lookMain);
    setSongRange (Engine::DemoSongs::getNumBars (0));
    songSlider.setValue (1.0, juce::dontSendNotification);
    songSlider.addListener (this);
    addAndMakeVisible (songSlider);
}

void PluginAudioProcessorEditor::setSongRange (int bars)
{
    // The cycle's bounds belong to the three-value style, which the cycle button switches
    // on and off; they are kept while the slider shows only the bar.
    const auto style = songSlider.getSliderStyle();
    // The three-value style is switched on so the min and max values can be set, then the earlier
    // style is restored.
    songSlider.setSliderStyle (juce::Slider::ThreeValueHorizontal);
    songSlider.setRange (1.0, (double) bars, 1.0);
    songSlider.setMinValue (1.0, juce::dontSendNotification);
    // The async notification makes sliderValueChanged update the song position, and the loop when
    // cycling.
    songSlider.setMaxValue ((double) bars, juce::sendNotificationAsync);
    songSlider.setSliderStyle (style);
}

void PluginAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &songSlider)
        return;

    if (processor.transportPlaying.load())
        processor.songRestart = true;
    processor.setSongPosition ((int) songSlider.getValue());

    if (processor.songCycle.load())
    {
        const auto& timing = Engine::DemoSongs::getTiming (processor.getSongIndex());
        const double bar = timing.beatsPerBar * Engine::DemoSongs::getUnitSeconds (timing);
        // Bar n starts (n − 1) bars in: with 4 beats of 0.5 each, a bar is 2, so bars 3 to 5 give
        // a loop from 4 to 8.
        processor.loopStart = ((int) songSlider.getMinValue() - 1) * bar;
        processor.loopEnd = ((int) songSlider.getMaxValue() - 1) * bar;
    }
    refocusKeyboard();
}

void PluginAudioProcessorEditor::showSongBar()
{
    const auto& timing = Engine::DemoSongs::getTiming (processor.getSongIndex());
    // The inverse of the loop arithmetic: position 5 with unit 0.5 and 4 beats gives 5 / 0.5 / 4 =
    // 2.5, so floor 2 + 1 = bar 3.
    const double bar = std::floor (processor.songPosition.load() / Engine::DemoSongs::getUnitSeconds (timing)
                                   / timing.beatsPerBar)
        + 1.0;
    // No notification, so showing the bar does not restart the song through sliderValueChanged.
    songSlider.setValue (bar, juce::dontSendNotification);
}
} // namespace Ui

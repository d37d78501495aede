// The window's source box on a real processor: the items each mode offers and their ids, the
// user's "sounds" folder walked in one stable order within bounds (nested and empty folders,
// other extensions, ".WAV", a link back up the tree, 5,000 files), a rescan that keeps the
// chosen file, a file that cannot be read, the demo songs and their bar slider, and the
// window's corner at a desktop scale of 2.
#include "editor/AudioFileMenu.h"
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "toolchain/Folders.h"

#include "GuiEnvironment.h"
#include "support/PointerAsUser.h"
#include "support/TemporaryFolder.h"
#include "WindowOnProcessor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using EditorTests::Window;
using Editor = Ui::PluginAudioProcessorEditor;

// Creates the parent folders, then writes plain text, so the file exists under whatever name it is
// given without holding audio; a ".wav" name on it gives a file the window cannot read.
void touch (const fs::path& path)
{
    fs::create_directories (path.parent_path());
    std::ofstream (path) << "not audio";
}

/** A 16-bit WAV file of a constant value. */
void writeWav (const fs::path& path, int frames)
{
    // The file's parent folders may not exist yet, and JUCE does not create them when it opens the
    // output stream.
    fs::create_directories (path.parent_path());
    juce::AudioBuffer<float> samples (1, frames);
    for (int i = 0; i < frames; ++i)
        samples.setSample (0, i, 0.25f);
    const juce::File file (path.string());
    // The writer takes over the released stream and completes the header when the unique_ptr
    // deletes it at the end of the function; at 48,000 Hz, 4,800 frames last 0.1 s.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
    // ASSERT inside a void helper returns from the helper only, so the calling test goes on and
    // usually fails again on the missing file.
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, frames));
}

// The folder the window scans for the user's own sounds, under the projects folder that Toolchain
// reports; tests write into it directly.
fs::path soundsFolder() { return fs::path (Toolchain::getProjectsFolder().getFullPathName().toStdString()) / "sounds"; }

/** Every item of the menu, submenus flattened, as "path|id|ticked|enabled". */
std::vector<std::string> describe (const juce::PopupMenu& menu, const std::string& prefix = {})
{
    // A submenu "nested" holding "x.flac" with id 11, ticked, gives the line
    // "nested/x.flac|11|ticked"; an enabled, unticked item ends at its id.
    std::vector<std::string> lines;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();
        const auto text = prefix + item.text.toStdString();
        // A submenu adds no line of its own; its items carry its name as a path prefix.
        if (item.subMenu != nullptr)
        {
            const auto inner = describe (*item.subMenu, text + "/");
            lines.insert (lines.end(), inner.begin(), inner.end());
        }
        else if (! item.isSeparator)
        {
            // Separators are skipped, so only choosable items, or disabled ones, are compared.
            lines.push_back (text + "|" + std::to_string (item.itemID) + (item.isTicked ? "|ticked" : "")
                             + (item.isEnabled ? "" : "|disabled"));
        }
    }
    return lines;
}

TEST (SourceBox, EachModeNumbersItsTestSourcesFromOneAndEndsWithItsOwnItem)
{
    // In sound mode the live input takes id 1, so each test sound sits one id later than in effect
    // mode: acousticguitar.wav goes from 1 to 2, Alma.wav from 15 to 16.
    const struct
    {
        int mode, id;
        const char* text;
    } cases[] = {
        { Engine::PluginAudioProcessor::modeEffect, 1, "acousticguitar.wav" },
        { Engine::PluginAudioProcessor::modeEffect, 13, "sine.wav" },
        { Engine::PluginAudioProcessor::modeEffect, 15, "Alma.wav" }, // the first voice
        { Engine::PluginAudioProcessor::modeEffect, 24, "Plot Impulse Response" },
        { Engine::PluginAudioProcessor::modeSound, 1, "Live Input (e.g. loopback)" },
        { Engine::PluginAudioProcessor::modeSound, 2, "acousticguitar.wav" },
        { Engine::PluginAudioProcessor::modeSound, 16, "Alma.wav" },
        { Engine::PluginAudioProcessor::modeSound, Editor::connectLiveItem, "Connect to live sound..." },
    };
    for (const auto& c : cases)
    {
        // A fresh window for each case, so every one starts from the window's opening choice.
        Window w (c.mode);
        auto& box = w.window().getSourceBox();
        // The streamed mode and id name the failing case.
        EXPECT_EQ (box.getItemText (box.indexOfItemId (c.id)), c.text) << "mode " << c.mode << ", id " << c.id;
        EXPECT_EQ (box.getSelectedId(), 1) << "the first item is chosen as the window opens";
    }

    Window effect;
    // The impulse item is the last in effect mode; the live-connect item is the last in sound
    // mode.
    EXPECT_EQ (describe (*effect.window().getSourceBox().getRootMenu()).back(), "Plot Impulse Response|24");
    EXPECT_EQ (effect.window().getTransportButton (Editor::startButton).getButtonText(), "Play");
    Window sound (Engine::PluginAudioProcessor::modeSound);
    EXPECT_EQ (describe (*sound.window().getSourceBox().getRootMenu()).back(),
               "Connect to live sound...|" + std::to_string (Editor::connectLiveItem));
    // Opening in sound mode chooses id 1, the live input, so the processor's live-input flag is
    // already set.
    EXPECT_TRUE (sound.processor.liveInput.load());
}

TEST (SourceBox, TheSoundsFolderIsListedSortedWithoutEmptyFoldersOtherFilesOrALinkBackUp)
{
    const TestSupport::TemporaryFolder folder ("vemra-sounds");
    const auto sounds = folder.path() / "sounds";
    // Extensions match in any letter case (".WAV", ".Mp3"), and ".txt" is left out; "other" holds
    // only a text file, so it does not appear at all.
    for (const auto* name : { "b.wav", "A.WAV", "a.wav", "c.txt", "d.Mp3", "nested/x.flac", "nested/deeper/y.ogg",
                              "other/notes.txt", "e.aiff" })
        touch (sounds / name);
    fs::create_directories (sounds / "empty");
    // A link from inside the tree back to its root; the expected list holds nothing under
    // "nested/loop", so the walk does not descend through it.
    fs::create_directory_symlink (sounds, sounds / "nested" / "loop");

    juce::PopupMenu menu;
    std::map<int, juce::String> paths;
    // Ids are handed out after the counter, so a counter of 4 makes the first id 5.
    int counter = 4;
    // The file whose full path equals this one is the ticked item.
    const auto selected = (sounds / "nested" / "x.flac").string();
    Ui::addAudioFileMenu (menu, juce::File (sounds.string()), counter, paths, selected);

    // Letter case ignored, ties by bytes ("A" before "a"); ids continue from the counter.
    EXPECT_EQ (describe (menu),
               (std::vector<std::string> { "A.WAV|5", "a.wav|6", "b.wav|7", "d.Mp3|8", "e.aiff|9",
                                           "nested/deeper/y.ogg|10", "nested/x.flac|11|ticked" }));
    // The counter ends on the last id given out, not the next free one: seven files from 5 give
    // 11.
    EXPECT_EQ (counter, 11);
    // Each listed file maps its id to its full path; folders get no entry.
    EXPECT_EQ (paths.size(), 7u);
    EXPECT_EQ (paths[10].toStdString(), (sounds / "nested" / "deeper" / "y.ogg").string());

    juce::PopupMenu none;
    // A folder that does not exist adds nothing, and no error reaches the caller.
    Ui::addAudioFileMenu (none, juce::File ((folder.path() / "missing").string()), counter, paths, {});
    EXPECT_EQ (none.getNumItems(), 0);
}

TEST (SourceBox, AWalkOfThousandsOfFilesStopsAtItsBoundWithADisabledLastItem)
{
    const TestSupport::TemporaryFolder folder ("vemra-many-sounds");
    for (int i = 0; i < 5000; ++i)
    {
        char name[32];
        // Zero-padded names make byte order match number order, so the 1,000th name is
        // take0999.wav.
        std::snprintf (name, sizeof (name), "take%04d.wav", i);
        // Empty files are enough, because the walk goes by names and does not read the files.
        std::ofstream (folder.path() / name);
    }

    juce::PopupMenu menu;
    std::map<int, juce::String> paths;
    // Counting from 0 numbers the files from 1, so file k of the bound gets id k.
    int counter = 0;
    Ui::addAudioFileMenu (menu, juce::File (folder.path().string()), counter, paths, {});

    const auto items = describe (menu);
    // The bound's files plus one disabled item that says more were left out; with ids ending at
    // 1000, the bound is 1,000.
    ASSERT_EQ ((int) items.size(), Ui::AudioFileMenu::maxFiles + 1);
    EXPECT_EQ (items.front(), "take0000.wav|1");
    EXPECT_EQ (items[Ui::AudioFileMenu::maxFiles - 1], "take0999.wav|1000");
    EXPECT_EQ (items.back(), std::string (Ui::AudioFileMenu::leftOutText) + "|1001|disabled");
    // The disabled item has no path, so the map holds exactly the bound.
    EXPECT_EQ ((int) paths.size(), Ui::AudioFileMenu::maxFiles);
}

TEST (SourceBox, ARescanKeepsTheChosenFileUnderItsNewIdAndADeletedOneKeepsOnlyItsText)
{
    Window w;
    auto& window = w.window();
    auto& box = window.getSourceBox();
    writeWav (soundsFolder() / "m.wav", 4800);
    window.refreshSourceList();

    // The user's files are numbered right after the fixed items: test sounds 1 to 14 and voices 15
    // to 23.
    const int firstId = 24; // after the 14 test sounds and the 9 voices
    ASSERT_EQ (box.getItemText (box.indexOfItemId (firstId)), "m.wav");
    box.setSelectedId (firstId, juce::sendNotificationSync);
    // Choosing the file loads it into the test transport synchronously: 4,800 frames at 48 kHz
    // give 0.1 s.
    EXPECT_NEAR (w.processor.getTestTransport().getLengthInSeconds(), 0.1, 1e-6);

    // "a.wav" sorts before "m.wav" and pushes it from id 24 to 25; the choice follows the file's
    // path, not its old id.
    writeWav (soundsFolder() / "a.wav", 480);
    window.refreshSourceList();
    EXPECT_EQ (box.getSelectedId(), firstId + 1);
    EXPECT_EQ (box.getText(), "m.wav");
    EXPECT_EQ (window.getSavedSourceId(), firstId + 1);

    // With its file gone, no item carries the path, so nothing stays selected; the box still shows
    // the old text, and the saved id is cleared to 0.
    fs::remove (soundsFolder() / "m.wav");
    window.refreshSourceList();
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "m.wav");
    EXPECT_EQ (window.getSavedSourceId(), 0);

    // A test sound, whose id never moves, stays chosen across a rescan.
    box.setSelectedId (13, juce::sendNotificationSync);
    // Test sounds come before every user file, so their ids do not depend on what the folder
    // holds.
    window.refreshSourceList();
    EXPECT_EQ (box.getSelectedId(), 13);
}

TEST (SourceBox, AFileThatCannotBeReadLeavesTheSourceThatPlaysChosenAndSaysSo)
{
    Window w;
    auto& window = w.window();
    auto& box = window.getSourceBox();
    // Text under a ".wav" name; being the only user file, it takes id 24.
    touch (soundsFolder() / "broken.wav");
    window.refreshSourceList();
    // Puts a known, readable source in play first, so its length can be compared after the failed
    // choice.
    box.setSelectedId (13, juce::sendNotificationSync); // sine.wav
    const double sineLength = w.processor.getTestTransport().getLengthInSeconds();
    ASSERT_GT (sineLength, 0.0);

    box.setSelectedId (24, juce::sendNotificationSync); // broken.wav
    // The failed read puts the box back on the source still playing, keeps the saved id on it, and
    // leaves the loaded sound's length unchanged.
    EXPECT_EQ (box.getSelectedId(), 13);
    EXPECT_EQ (box.getText(), "sine.wav");
    EXPECT_EQ (window.getSavedSourceId(), 13);
    EXPECT_EQ (window.getWorkspace().getStatusBar().getText(), "Could not read broken.wav");
    EXPECT_EQ (w.processor.getTestTransport().getLengthInSeconds(), sineLength);
}

TEST (SourceBox, TheImpulseItemTurnsStartIntoPlotAndASoundTurnsItBack)
{
    Window w;
    auto& box = w.window().getSourceBox();
    auto& start = w.window().getTransportButton (Editor::startButton);
    // With no user files, id 24 is the impulse item, which turns the start button into Plot.
    box.setSelectedId (24, juce::sendNotificationSync);
    EXPECT_EQ (start.getButtonText(), "Plot");
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (start.getButtonText(), "Play");

    Window sound (Engine::PluginAudioProcessor::modeSound);
    // Id 3 is a test sound in sound mode; choosing it turns live input off, and the start button
    // reads "Start".
    sound.window().getSourceBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (sound.window().getTransportButton (Editor::startButton).getButtonText(), "Start");
    EXPECT_FALSE (sound.processor.liveInput.load());
}

TEST (SourceBox, InTheInstrumentTheSongsAreChosenAndTheSliderCountsTheChosenSongsBars)
{
    Window w (Engine::PluginAudioProcessor::modeInstrument);
    auto& box = w.window().getSourceBox();
    auto& slider = w.window().getSongSlider();
    // The opening song is chosen through a posted message, so the slider's range is only set after
    // the queue runs.
    dispatchPendingMessages(); // the first song is chosen asynchronously
    ASSERT_EQ (box.getNumItems(), 5);
    EXPECT_EQ (box.getItemText (1), "Teodor.mid");
    EXPECT_EQ (slider.getMaximum(), 36.0);

    // Box ids count from 1 and song indices from 0, so id 2 is song 1.
    box.setSelectedId (2, juce::sendNotificationSync);
    dispatchPendingMessages();
    EXPECT_EQ (w.processor.getSongIndex(), 1);
    EXPECT_EQ (slider.getMaximum(), 115.0);
    EXPECT_EQ (slider.getMaxValue(), 115.0);
    EXPECT_GT (w.processor.getTestTransport().getLengthInSeconds(), 150.0) << "the song's accompaniment";

    // Moving the slider jumps there; the window's tick shows the bar the song stands at.
    slider.setValue (10.0, juce::sendNotificationSync);
    // Bars on the slider count from 1, so bar 10 lies nine whole bars in, each 6 × (60 / 65 / 4)
    // of songPosition's units: 9 × 6 × 0.2308 ≈ 12.46.
    EXPECT_NEAR (w.processor.songPosition.load(), 9 * 6 * (60.0 / 65.0 / 4.0), 1e-5);
    // Just past the start of bar 21, counted the same way; the tick rounds down to the bar it is
    // in.
    w.processor.songPosition = 20 * 6 * (60.0 / 65.0 / 4.0) + 0.01;
    w.window().timerCallback();
    EXPECT_EQ (slider.getValue(), 21.0);

    box.setSelectedId (3, juce::sendNotificationSync);
    // The third song has no accompaniment, so the transport has nothing to play.
    EXPECT_EQ (w.processor.getTestTransport().getLengthInSeconds(), 0.0) << "other songs come alone";
}

// The window on the desktop at a global scale of 2, its corner dragged by the display's
// pointer: both the window's size and its limits are logical, so N screen pixels of drag
// grow the window by N screen pixels, and it shrinks no further than 400 x 265.
struct ScaledWindow
{
    ScaledWindow()
    {
        // The scale is set before the window is created, so the editor is built under it.
        juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
        window = std::make_unique<Window>();
        auto& editor = window->window();
        editor.timerCallback();
        editor.setSize (450, 280);
        // A holder larger than the window leaves room for the corner to grow.
        holder.setSize (1000, 600);
        holder.addAndMakeVisible (editor);
        holder.addToDesktop (0);
        holder.setTopLeftPosition (0, 0);
        holder.setVisible (true);
        // The drag needs the holder's native peer, which exists once the holder is showing.
        dispatchUntil ([this] { return holder.isShowing(); });
    }

    ~ScaledWindow()
    {
        // The editor is detached before the Window that owns it is destroyed, and the scale goes
        // back to 1 so later tests are not scaled.
        holder.removeFromDesktop();
        holder.removeChildComponent (&window->window());
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    /** Drags the corner's centre by (dx, dy) screen pixels. */
    void dragCorner (int dx, int dy)
    {
        auto& editor = window->window();
        const auto native = (unsigned long) (juce::pointer_sized_uint) holder.getPeer()->getNativeHandle();
        // The resizer's centre, taken from the editor's logical coordinates into the holder's,
        // which equal screen pixels because the holder is unscaled.
        const auto corner = holder.getLocalPoint (&editor, editor.getResizer().getBounds().getCentre());
        dragAsUser (pointer, native, corner, corner + juce::Point<int> (dx, dy), editor.getResizer());
    }

    // The host's side, which holds the window as a host's wrapper does: unscaled itself.
    struct Holder : juce::Component
    {
        // Returning 1 keeps the desktop scale off the holder, so the editor's own transform
        // carries the factor of 2.
        float getDesktopScaleFactor() const override { return 1.0f; }
    } holder;
    std::unique_ptr<Window> window;
    TestSupport::PointerAsUser pointer;
};

TEST (SourceBox, AtADesktopScaleOfTwoTheCornerGrowsTheWindowByTheDragAndHoldsItsLogicalLimits)
{
    ScaledWindow scaled;
    auto& editor = scaled.window->window();
    ASSERT_EQ (editor.getTransform().mat00, 2.0f);
    // Measured in the holder's coordinates, that is, in screen pixels.
    const auto before = scaled.holder.getLocalArea (&editor, editor.getLocalBounds());

    scaled.dragCorner (60, 40);
    const auto after = scaled.holder.getLocalArea (&editor, editor.getLocalBounds());
    // 60 screen pixels are 30 logical ones at scale 2, and the window grows by exactly that.
    EXPECT_EQ (after.getWidth() - before.getWidth(), 60);
    EXPECT_EQ (after.getHeight() - before.getHeight(), 40);

    // A drag far past the limit: logical 480 − 300 = 180 wide falls below the minimum, so the
    // window stops at 400 × 265.
    scaled.dragCorner (-600, -400);
    EXPECT_EQ (editor.getWidth(), 400);
    EXPECT_EQ (editor.getHeight(), 265);
}
} // namespace

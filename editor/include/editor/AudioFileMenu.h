// The audio files of a folder tree as a menu: one item per file, one submenu per folder that
// holds any. Entries are listed in one stable order whatever the file system's own (letter
// case ignored, ties by their bytes), so an item keeps its id while the folder is unchanged.
// The walk runs on the message thread whenever the menu opens, so it is bounded: it never
// enters a folder it has walked already (a link back up the tree), stops at a depth and
// after a number of files, and then ends with a disabled item saying so.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace Ui::AudioFileMenu
{
/** How deep below the folder the walk goes, and how many files it lists in all. */
constexpr int maxDepth = 8;
constexpr int maxFiles = 1000;
/** The disabled last item of a walk that left files out. */
constexpr const char* leftOutText = "(more files not shown)";

/** Whether a file's name ends in an extension the test source reads (".wav", ".mp3",
    ".flac", ".aiff", ".ogg"), in any letter case. */
bool isAudioFile (const juce::String& fileName);

/** The order of entries in the menu: letter case ignored, then by their bytes. */
bool comesBefore (const juce::String& a, const juce::String& b);

} // namespace Ui::AudioFileMenu

namespace Ui
{
/** Adds the audio files of folder (nothing unless it is a folder) to menu: each gets the id
    ++counter, its file name as text, a tick when its full path is selected, and
    paths[id] = its full path. */
void addAudioFileMenu (juce::PopupMenu& menu, const juce::File& folder, int& counter,
                       std::map<int, juce::String>& paths, const juce::String& selected);
} // namespace Ui

/*
 * Builds a popup menu of the audio files under a folder, with one submenu per subfolder that holds
 * any. A Walk carries the state the recursion shares: the caller's id counter and id-to-path map,
 * the selected path, the canonical folders already entered, and the count of files added. Each
 * folder is listed and sorted before its entries are added, so items and submenus appear in one
 * name order. Limits on entries per folder, total files and depth stop the walk, and anything they
 * cut off adds one disabled item at the end.
 */
#include "editor/AudioFileMenu.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace Ui::AudioFileMenu
{
namespace
{
namespace fs = std::filesystem;

// A folder of a million entries would hold the message thread while it is read and sorted.
constexpr int maxEntriesPerFolder = 20000;

struct Walk
{
    int& counter;
    std::map<int, juce::String>& paths;
    const juce::String& selected;
    // A link back to a folder already entered resolves to a path in this set, so it is skipped and
    // a cycle of links ends.
    std::set<fs::path> walked; // canonical paths of the folders entered
    int files = 0;
    bool leftOut = false;
};

struct Entry
{
    juce::String name;
    fs::path path;
    bool folder;
};

std::vector<Entry> listSorted (const fs::path& folder, Walk& walk)
{
    std::vector<Entry> entries;
    std::error_code error;
    // Unreadable folders are skipped, and any error stops the listing, which leaves the entries
    // read so far.
    fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, error);
    for (; ! error && it != fs::directory_iterator(); it.increment (error))
    {
        if ((int) entries.size() >= maxEntriesPerFolder)
        {
            walk.leftOut = true;
            break;
        }
        std::error_code kind;
        // Links are followed: a link to a file or folder is listed as what it points to.
        const bool isFolder = it->is_directory (kind);
        const bool isFile = ! isFolder && it->is_regular_file (kind);
        // An entry whose kind cannot be read counts as neither folder nor file and is dropped.
        if (! isFolder && ! isFile)
            continue;
        entries.push_back ({ juce::String::fromUTF8 (it->path().filename().c_str()), it->path(), isFolder });
    }

    std::sort (entries.begin(), entries.end(),
               [] (const Entry& a, const Entry& b) { return comesBefore (a.name, b.name); });
    return entries;
}

void addFolder (juce::PopupMenu& menu, const fs::path& folder, int depth, Walk& walk)
{
    std::error_code error;
    const auto identity = fs::canonical (folder, error);
    // A folder that cannot be resolved, or was already entered through another path, adds nothing.
    if (error || ! walk.walked.insert (identity).second)
        return;

    for (const auto& entry : listSorted (folder, walk))
    {
        // This is checked before every entry, folders included, so once maxFiles is reached the
        // rest of the folder is cut.
        if (walk.files >= maxFiles)
        {
            walk.leftOut = true;
            return;
        }

        if (entry.folder)
        {
            if (depth >= maxDepth)
            {
                walk.leftOut = true;
                continue;
            }
            juce::PopupMenu inner;
            addFolder (inner, entry.path, depth + 1, walk);
            // A folder with no audio file anywhere below it gets no submenu.
            if (inner.getNumItems() > 0)
                menu.addSubMenu (entry.name, inner);
        }
        else if (isAudioFile (entry.name))
        {
            // Ids come from the shared counter: with counter at 10 the first file gets 11, and
            // counter is left at the last id used.
            const int id = ++walk.counter;
            const auto path = juce::String::fromUTF8 (entry.path.c_str());
            walk.paths[id] = path;
            menu.addItem (id, entry.name, true, path == walk.selected);
            ++walk.files;
        }
    }
}
} // namespace

bool isAudioFile (const juce::String& fileName)
{
    // Only the last extension counts, in any case: "take.WAV" gives ".wav"; "a.wav.txt" gives
    // ".txt" and is left out.
    const auto extension = fileName.fromLastOccurrenceOf (".", true, false).toLowerCase();
    return extension == ".wav" || extension == ".mp3" || extension == ".flac" || extension == ".aiff"
        || extension == ".ogg";
}

bool comesBefore (const juce::String& a, const juce::String& b)
{
    // Names differing only in case fall back to byte order, so "A.wav" comes before "a.wav" and
    // the order is total.
    if (const int folded = a.compareIgnoreCase (b); folded != 0)
        return folded < 0;
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
}

} // namespace Ui::AudioFileMenu

namespace Ui
{
void addAudioFileMenu (juce::PopupMenu& menu, const juce::File& folder, int& counter,
                       std::map<int, juce::String>& paths, const juce::String& selected)
{
    using namespace AudioFileMenu;
    if (! folder.isDirectory())
        return;

    Walk walk { counter, paths, selected, {}, 0, false };
    addFolder (menu, fs::path (folder.getFullPathName().toStdString()), 0, walk);

    // The notice takes an id of its own from the counter and cannot be chosen.
    if (walk.leftOut)
        menu.addItem (++counter, leftOutText, false);
}
} // namespace Ui

// A diagnostic log of the analysis window's states, for a user's report when its picture
// goes stale after a move between displays: "<host program>.window.log" in the data folder,
// one "\n"-ended line per event. The file is the user's alone (0600), only ever appended to,
// never written through a link, and set aside once (as ".1") when it passes 1 MiB. Its
// failures write nothing and are never reported.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>

namespace Ui
{
class WindowLog
{
public:
    static constexpr std::int64_t rotateAt = 1 << 20;

    struct Entry
    {
        std::uint64_t milliseconds = 0;
        std::int64_t pid = 0;
        unsigned long window = 0;
        std::string event;
        juce::Rectangle<int> rect; // the window on the root window
        int clientWidth = 0, clientHeight = 0;
        juce::Rectangle<int> display; // the display's whole area, from JUCE
        double dpi = 0.0;
        bool mapped = false, iconic = false, pending = false;
        juce::Rectangle<int> painted;
    };

    /** "<name of the running program>.window.log" in the folder. */
    static juce::File fileIn (const juce::File& folder);

    /** The entry's line: "<ms> pid=<pid> window=0x<id> <event> rect=(x,y)-(x,y) client=WxH
        display=(x,y)-(x,y) dpi=<dpi> mapped=0|1 iconic=0|1 pending=0|1 paint=(x,y)-(x,y)\n". */
    static std::string format (const Entry& entry);

    /** Appends the line (1 to 767 characters) to the file; false when nothing was written. */
    static bool append (const juce::File& file, const std::string& line);
};
} // namespace Ui

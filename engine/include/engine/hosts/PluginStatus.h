// The status record every mini-plugin host keeps, and the texts the code panel shows for
// its codes.
#pragma once

#include "engine/hosts/PendingReport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <utility>

namespace Engine
{
/** Status codes of a loaded mini-plugin. */
enum PluginStatusCode
{
    statusOk = 0,
    statusNotFound = 1,
    statusListFailed = 2,
    statusLoadFailed = 3,
    statusCreateFailed = 4,
    statusNoBackground = 5,
    statusExportMissing = 6,
    statusDestroyFailed = 7,
    statusUnloadFailed = 8,
    statusCrashed = 9,
    statusOutdated = 10,
    statusTimedOut = 11
};

struct PluginStatus
{
    static constexpr int maxNameLength = 256;

    std::atomic<int> code { statusOk }; // the audio thread sets 9 while the message thread reads it
    bool soundKind = false;
    bool loaded = false;
    bool effectKind = true;
    char name[maxNameLength + 1] = {};
    juce::String fullPath;
    // The file the texts name when the one loaded is not the one the user knows: an
    // export's sound is loaded from its anonymous copy, /proc/self/fd/N, and is named by the
    // export's file (a host that loads nothing else). Empty otherwise; kept by setName and
    // by the exchange.
    juce::String shownPath;
    void* library = nullptr;
    juce::MemoryBlock background;

    // A failed call's report that the audio thread recorded for the message thread.
    PendingReport pendingReport;

    /** An absolute path fills fullPath and takes its file name without extension as the
        name; anything else empties fullPath and becomes the name, cut to 256 characters. */
    void setName (const juce::String& nameOrPath);

    juce::String getName() const { return juce::String::fromUTF8 (name); }

    /** The text with the loaded file's path put as the user knows it (see shownPath). */
    std::string shown (const std::string& text) const;

    /** Swaps what names the library (its name, path and handle) with other's, and marks this
        one loaded as given: a load prepared beside the playing one hands its whole identity
        over at the audio thread's exchange, without allocating. */
    void exchangeIdentity (PluginStatus& other, bool nowLoaded) noexcept
    {
        std::swap (name, other.name);
        fullPath.swapWith (other.fullPath);
        std::swap (library, other.library);
        other.loaded = std::exchange (loaded, nowLoaded);
    }

    /** The text shown for a code, or an empty string for the codes that only colour the
        status bar (0, 5, 6, 10) and for unknown codes. */
    static juce::String textFor (int code);
};
} // namespace Engine

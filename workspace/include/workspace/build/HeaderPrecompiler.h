// Makes the precompiled headers the builder's sound compiles use: one per key (the compile
// options, the toolchain's identity, the adapter and the content of every SDK header), in a
// folder of its own beside the include object, made by a thread of its own so that no build
// and no window waits for it. A build finds a header ready or compiles its unit whole, as
// before there was one.
//
// The worker takes one request at a time. It holds the lock only to take a request and to
// record its end; it writes, compiles, logs nothing and publishes without it. Its compile
// runs in the header's folder, where no project file can be reached through "-iquote .".
// A key whose header failed, or whose header was refused again after it was made anew, is
// not asked for again while it stays the same.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Code
{
class HeaderPrecompiler
{
public:
    /** What one header is made from. */
    struct Request
    {
        juce::File folder;                // the key's own folder: prefix.h, prefix.d, vemra.pch
        juce::String prefix;              // the text the header is made from
        std::vector<std::string> command; // the driver and the compile options
    };

    HeaderPrecompiler() = default;

    /** Cancels (see cancel()). */
    ~HeaderPrecompiler();

    /** The published header of the key's folder, or an empty file after asking for it: a
        key not asked for before, or whose header was discarded, is queued for the worker;
        one that is queued, being made or failed is left as it is. Any thread. */
    juce::File find (const Request& request);

    /** Deletes a header the compiler refused, so that the next find() makes it anew; the
        key fails instead once a header made since its last discard is discarded too. */
    void discard (const juce::File& folder);

    /** True once the key's header failed to be made, or was refused again after a discard. */
    bool hasFailed (const juce::File& folder) const;

    /** Waits at most the time for the worker to have no request left; true when it has none. */
    bool waitUntilIdle (int milliseconds) const;

    /** Ends the compile that runs, drops the queued requests and joins the worker; a later
        find() starts it again. */
    void cancel();

    /** The one every builder of the plug-in module shares. */
    static HeaderPrecompiler& getShared();

    /** Writes to a key the relative path and content of every file below the SDK's include
        folder, in path order, leaving out hidden files and folders and the object folder. The
        names the headers test with __has_include("...") are added to optionalFiles: a
        project that holds one of them reaches it from its unit, so the header cannot stand
        in for the unit's leading headers. False when a file cannot be read. */
    static bool writeSdkContent (juce::MemoryOutputStream& key, const juce::File& includeFolder,
                                 const juce::File& objectFolder, juce::StringArray& optionalFiles);

    /** True when the compiler's output holds one of clang's errors refusing the header (not
        a PCH file, a damaged one, one built from other inputs or with other options), rather
        than an error of the unit. */
    static bool isRefusal (const juce::String& output);

    /** Rewrites a unit's dependency list written while it used the header of the folder:
        the header's prefix gives way to the headers the header was made from, so the list
        names what a whole compile of the unit would. False when it cannot. */
    static bool mergeDependencies (const juce::File& unitList, const juce::File& folder);

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::deque<Request> queue;
    std::set<juce::String> pending, failedKeys, refusedKeys; // folders' full paths
    std::thread worker;
    std::atomic<int> generation { 0 }; // raised by cancel(): a worker of an older one ends

    void run (int mine);
    bool make (const Request& request, int mine);

    JUCE_DECLARE_NON_COPYABLE (HeaderPrecompiler)
};
} // namespace Code

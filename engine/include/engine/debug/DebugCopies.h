// What a host's getDebugData hands out: the debug audio and console copied into the host's
// own buffers and the graph into the caller's (the window's mailbox slot), first from the
// attached debugger's block, then (for what that block lacks) from the mini-plugin's export,
// so the window never reads memory a mini-plugin owns. The graph is copied once per change
// the caller asks for, never into a buffer of the host's first.
#pragma once

#include "engine/debug/DebugState.h"

#include <vemra/console.h>
#include <vemra/graph.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine
{
class DebugCopies
{
public:
    DebugCopies();

    /** Where one getDebugData call hands its copies out; debugAudio and console may be null,
        and graph (with graphWritten) is null when no graph is wanted. The constructor clears
        what the outputs point at. */
    struct Request
    {
        Request (const float** debugAudio, vemra::Graph* graph, bool* graphWritten, vemra::Console** console) noexcept;

        const float** debugAudio;
        vemra::Graph* graph; // the caller's: written only with a changed graph
        bool* graphWritten;  // whether graph holds one, whole
        vemra::Console** console;
        std::int32_t count = 0;        // what the call returns
        std::int32_t foreignCount = 0; // what the export said, counted only once it ran whole
        bool haveAudio = false, haveGraph = false, haveConsole = false;
        int copiedAudio = 0;
        bool foreignGraphCopied = false; // told once the export ran whole

        /** True when the debugger's block answered everything and no export call is needed. */
        bool isComplete() const noexcept { return haveAudio && haveGraph && haveConsole; }
    };

    /** Copies what the debugger's block holds (state may be null). */
    void takeShared (Debug::State* state, Request& request);

    /** Inside the export call's guard: copies what the pointers the mini-plugin handed out
        lead to, for the parts the debugger's block did not answer; the graph only when it is
        active and dirty, clearing its flag. */
    void takeForeign (Request& request, const float* audio, std::int32_t count, vemra::Graph* graph,
                      vemra::Console* console);

    /** After the export ran whole: hands out the copies; returns the number of debug samples
        (never negative). A call that faulted never gets here, and tells no graph written. */
    int finish (Request& request);

    /** Forgets the console text the window has not taken yet (a new mini-plugin). */
    void clearConsole() noexcept { consoleCopy->clear(); }

private:
    static bool takeGraph (vemra::Graph& source, vemra::Graph& destination);
    void takeConsole (vemra::Console& source);

    std::vector<float> debugAudioCopy;
    std::unique_ptr<vemra::Console> consoleCopy;
    // The debugger's block showed a changed graph that no caller has been given yet: its
    // flag is the harness's, which this side never clears.
    bool sharedGraphChanged = false;
};
} // namespace Engine

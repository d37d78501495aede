// What a host's getDebugData hands out: the debug audio, graph and console copied into the
// host's own buffers, first from the attached debugger's block, then (for what that block
// lacks) from the mini-plugin's export, so the window never reads memory a mini-plugin owns.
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

    /** Where one getDebugData call hands its copies out; any of the three may be null. The
        constructor clears what they point at. */
    struct Request
    {
        Request (const float** debugAudio, vemra::Graph** graph, vemra::Console** console) noexcept;

        const float** debugAudio;
        vemra::Graph** graph;
        vemra::Console** console;
        std::int32_t count = 0;        // what the call returns
        std::int32_t foreignCount = 0; // what the export said, counted only once it ran whole
        bool haveAudio = false, haveGraph = false, haveConsole = false;
        int copiedAudio = 0;
        bool graphShown = false;

        /** True when the debugger's block answered everything and no export call is needed. */
        bool isComplete() const noexcept { return haveAudio && haveGraph && haveConsole; }
    };

    /** Copies what the debugger's block holds (state may be null). */
    void takeShared (Debug::State* state, Request& request);

    /** Inside the export call's guard: copies what the pointers the mini-plugin handed out
        lead to, for the parts the debugger's block did not answer. */
    void takeForeign (Request& request, const float* audio, std::int32_t count, vemra::Graph* graph,
                      vemra::Console* console);

    /** After the export ran: hands out the copies; returns the number of debug samples
        (never negative). */
    int finish (Request& request);

    /** Forgets the console text the window has not taken yet (a new mini-plugin). */
    void clearConsole() noexcept { consoleCopy->clear(); }

private:
    bool takeGraph (vemra::Graph& source);
    void takeConsole (vemra::Console& source);

    std::vector<float> debugAudioCopy;
    std::unique_ptr<vemra::Graph> graphCopy;
    std::unique_ptr<vemra::Console> consoleCopy;
};
} // namespace Engine

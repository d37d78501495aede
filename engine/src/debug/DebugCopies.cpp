#include "engine/debug/DebugCopies.h"

#include <vemra/foreigngraph.h>

#include <algorithm>
#include <cstring>

namespace Engine
{
DebugCopies::DebugCopies()
    : debugAudioCopy ((size_t) Debug::maxFrames), consoleCopy (std::make_unique<vemra::Console>())
{}

DebugCopies::Request::Request (const float** audioOut, vemra::Graph* graphOut, bool* graphWrittenOut,
                               vemra::Console** consoleOut) noexcept
    : debugAudio (audioOut), graph (graphWrittenOut != nullptr ? graphOut : nullptr), graphWritten (graphWrittenOut),
      console (consoleOut)
{
    if (debugAudio != nullptr)
        *debugAudio = nullptr;
    if (graphWritten != nullptr)
        *graphWritten = false;
    if (console != nullptr)
        *console = nullptr;
}

void DebugCopies::takeShared (Debug::State* state, Request& request)
{
    if (state == nullptr)
        return;

    const float* samples = nullptr;
    if (const int frames = state->getDebugAudio (samples); frames > 0)
    {
        std::copy (samples, samples + frames, debugAudioCopy.begin());
        request.count = frames;
        request.haveAudio = true;
        if (request.debugAudio != nullptr)
            *request.debugAudio = debugAudioCopy.data();
    }

    if (state->graphIsActive())
    {
        request.haveGraph = true;
        sharedGraphChanged = sharedGraphChanged || state->graphIsDirty();
        if (request.graph != nullptr && sharedGraphChanged && state->copyGraph (request.graph, sizeof (vemra::Graph)))
        {
            // The window takes only changed graphs, whatever the harness's flag says by now.
            request.graph->setDirty (true);
            *request.graphWritten = true;
            sharedGraphChanged = false;
        }
    }

    if (state->consoleHasText())
    {
        request.haveConsole = true;
        if (request.console != nullptr && state->copyConsole (consoleCopy.get(), sizeof (vemra::Console)))
            *request.console = consoleCopy.get();
    }
}

void DebugCopies::takeForeign (Request& request, const float* audio, std::int32_t count, vemra::Graph* graph,
                               vemra::Console* console)
{
    if (! request.haveAudio)
    {
        request.foreignCount = std::max<std::int32_t> (0, count);
        if (request.debugAudio != nullptr && audio != nullptr && count > 0)
        {
            request.copiedAudio = std::min<int> (count, (int) debugAudioCopy.size());
            std::memcpy (debugAudioCopy.data(), audio, sizeof (float) * (size_t) request.copiedAudio);
        }
    }

    if (! request.haveGraph && request.graph != nullptr && graph != nullptr)
        request.foreignGraphCopied = takeGraph (*graph, *request.graph);

    if (! request.haveConsole && request.console != nullptr && console != nullptr)
        takeConsole (*console);
}

int DebugCopies::finish (Request& request)
{
    if (! request.haveAudio)
    {
        request.count = request.foreignCount;
        if (request.debugAudio != nullptr)
            *request.debugAudio = request.copiedAudio > 0 ? debugAudioCopy.data() : nullptr;
    }

    if (! request.haveGraph && request.graph != nullptr)
        *request.graphWritten = request.foreignGraphCopied;

    if (! request.haveConsole && request.console != nullptr)
        *request.console = consoleCopy->hasText() ? consoleCopy.get() : nullptr;

    return request.count;
}

bool DebugCopies::takeGraph (vemra::Graph& source, vemra::Graph& destination)
{
    // Copied only when it changed; the copy keeps the flag for the window. The source's flag
    // is cleared only once the copy is whole: a copy that faults leaves it set.
    vemra::ForeignGraph foreign (&source);
    if (! foreign.isActive() || ! foreign.isDirty())
        return false;

    foreign.copyTo (destination);
    foreign.setDirty (false);
    return true;
}

void DebugCopies::takeConsole (vemra::Console& source)
{
    // Read without the console lock: the mini-plugin only appends while it runs, on this
    // thread, and a lock taken here would stay held if the read faulted. Text the window
    // has not taken yet stays in the copy, and what does not fit after it waits in the
    // mini-plugin's console.
    const int held = source.size();
    const int kept = consoleCopy->size();
    const int n = std::min (held, vemra::Console::capacity - kept);
    if (n <= 0)
        return;

    std::memcpy (consoleCopy->string.string + kept, source.string.string, (size_t) n);
    consoleCopy->string.string[kept + n] = 0;
    __atomic_store_n (&consoleCopy->length, kept + n, __ATOMIC_RELAXED);

    if (n == held)
        source.clear();
}
} // namespace Engine

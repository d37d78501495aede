#include "engine/feed/WindowFeed.h"

#include <vemra/console.h>
#include <vemra/foreigngraph.h>

namespace Engine
{
void WindowFeed::handOver (vemra::Graph* graph, vemra::Console* console) noexcept
{
    if (! isOpen())
        return;

    // The window takes the graph from the mailbox on its own timer; while it is reading, the
    // graph stays dirty and goes with a later block.
    if (graph != nullptr)
    {
        vemra::ForeignGraph foreign (graph);

        if (foreign.isActive() && foreign.isDirty() && graphMailbox.post (foreign))
            foreign.setDirty (false);
    }

    if (console != nullptr && console->hasText())
        consoleQueue.tryDrain (*console);
}
} // namespace Engine

/*
 * Passes a console's pending text to its queue, but only while the feed is open.
 */
#include "engine/feed/WindowFeed.h"

#include <vemra/console.h>

namespace Engine
{
void WindowFeed::handOver (vemra::Console* console) noexcept
{
    if (isOpen() && console != nullptr && console->hasText())
        consoleQueue.tryDrain (*console);
}
} // namespace Engine

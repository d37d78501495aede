// What the block path hands the plug-in window, and how it knows there is one: the window
// link (one atomic, set when the window is built and cleared when it closes), the graph
// mailbox, whose slot a host writes the graph into while the window wants one, and the
// console queue. The audio thread only asks whether the link is set; every call through it
// is made on the message thread.
#pragma once

#include "engine/feed/ConsoleQueue.h"
#include "engine/feed/GraphMailbox.h"

#include <atomic>

namespace vemra
{
struct Console;
} // namespace vemra

namespace Engine
{
class EditorLink;

class WindowFeed
{
public:
    /** Message thread: the window just built (null for one that is not a link) or closing.
        Opening writes the graph slot's pages first (GraphMailbox::touchSlot), so that the
        block that copies the first graph does not fault on them. */
    void open (EditorLink* window) noexcept
    {
        if (window != nullptr)
            graphMailbox.touchSlot();
        link.store (window);
    }
    void close (EditorLink* window) noexcept
    {
        auto* expected = window;
        link.compare_exchange_strong (expected, nullptr);
    }

    /** Whether a window is open; any thread. */
    bool isOpen() const noexcept { return link.load() != nullptr; }
    /** The open window, for message-thread calls only. */
    EditorLink* getWindow() const noexcept { return link.load(); }

    /** Audio thread, while the mini-plugin that owns it cannot be unloaded: drains the
        console into the queue, when a window is open. */
    void handOver (vemra::Console* console) noexcept;

    GraphMailbox& getGraphMailbox() noexcept { return graphMailbox; }
    ConsoleQueue& getConsoleQueue() noexcept { return consoleQueue; }

private:
    std::atomic<EditorLink*> link { nullptr };
    ConsoleQueue consoleQueue;
    GraphMailbox graphMailbox;
};
} // namespace Engine

// What the processor needs of its window. The window implements it; the processor only
// sees this interface, so the engine does not depend on the editor library. Every call is
// made on the message thread: the block path never calls the window (it leaves what the
// window shows in lock-free places the window's timer reads).
#pragma once

namespace Engine
{
class EditorLink
{
public:
    virtual ~EditorLink() = default;

    /** The test transport started or stopped playing. */
    virtual void transportStateChanged (bool playing) = 0;

    /** The window is closing: unload the mini-plugin through the code panel's host. */
    virtual void unloadPluginForClose() = 0;

    /** Message thread: the host asks whether its document may close this plug-in. The
        window asks about unsaved changes ("Save", "Discard", "Cancel") and answers whether
        closing may go ahead. */
    virtual bool allowDocumentClose() = 0;
};
} // namespace Engine

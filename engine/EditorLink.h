// What the processor needs of its window. The window implements it; the processor only
// sees this interface, so the engine does not depend on the editor library.
#pragma once

namespace vemra
{
class ForeignGraph;
}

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

    /** Audio thread, after a block: the mini-plugin's graph is active. The graph view
        copies it only when its dirty flag is set (the caller clears the flag afterwards)
        and then updates itself asynchronously; it must not allocate or wait. */
    virtual void showGraph (vemra::ForeignGraph& graph) = 0;
};

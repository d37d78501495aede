// What the processor needs of its window. The window implements it; the processor only
// sees this interface, so the engine does not depend on the editor library.
#pragma once

class EditorLink
{
public:
    virtual ~EditorLink() = default;

    /** The test transport started or stopped playing. */
    virtual void transportStateChanged (bool playing) = 0;

    /** The window is closing: unload the mini-plugin through the code panel's host. */
    virtual void unloadPluginForClose() = 0;
};

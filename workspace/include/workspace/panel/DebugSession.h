// What the code panel asks of a running step debugger. The debugger builds nothing itself:
// it runs the debug build under the toolchain's debugger in steps, one per tick of the
// window's timer, exactly like a build, and shares a block with the audio path through
// which it reports whether the debugged code stopped, where, and why.
#pragma once

#include "workspace/sourceeditor/EditorDebugger.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace Code
{
class Host;
class ProjectRecord;

class DebugSession : public EditorDebugger
{
public:
    /** Runs at most one step; true once the run has ended. */
    virtual bool advance() = 0;
    virtual juce::String getStatusText() const = 0;
    virtual double getProgress() const = 0;

    /** Detaches the mini-plugin's host from the shared block. */
    virtual void detach() = 0;
    /** Detaches and releases the debugging step; false (nothing changes) in any other step. */
    virtual bool detachIfDebugging() = 0;
    /** Lets the stopped code run on. */
    virtual void resume() = 0;
    /** Hands a line typed into the console's debugger line to the debugger. */
    virtual void sendCommand (const juce::String& command) = 0;

    /** Where the code last stopped; an empty file means it has not. */
    virtual juce::String getStopFile() const = 0;
    virtual int getStopLine() const = 0;
    virtual int getStopColumn() const = 0;

    /** The debugger's output since the last call. */
    virtual juce::String takeOutput() = 0;
};

/** Makes the debugger of a debug build (project, flags, host); null when none can run. */
using DebugSessionFactory = std::function<std::unique_ptr<DebugSession> (ProjectRecord&, int flags, Host*)>;
} // namespace Code

// What a source editor asks of an attached step debugger: the shared block whose flags say
// whether the debugged code stopped and why, and the switch of a breakpoint.
#pragma once

#include <juce_core/juce_core.h>

namespace Debug
{
struct State;
}

namespace Code
{
class EditorDebugger
{
public:
    virtual ~EditorDebugger() = default;

    /** The block shared with the debugged process, or null while there is none. */
    virtual Debug::State* getSharedBlock() = 0;

    /** Enabling sets the breakpoint (or enables it again); disabling disables it. */
    virtual void setBreakpointEnabled (const juce::File& file, int line, bool enabled) = 0;
};
} // namespace Code

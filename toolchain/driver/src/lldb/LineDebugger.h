// The line debugger behind the driver's "-lldb" mode: a small program of its own, linked to
// the system's liblldb, so that the driver itself (started for every compile) never loads
// that library.
//
// It reads commands from standard input, one a line (CR LF or LF), hands them to lldb's
// command interpreter and writes what they print to standard output, each answer followed
// by the prompt "(lldb) ". "process launch" starts the debugged program through the
// system's lldb-server, and the program's own output is passed on as it comes. A stop of
// the program is written as StopReport's three lines in one write; when the debugged
// program is the debug harness, the shared block it serves is mapped here too, and its
// stopped flag is set at the stop itself, so the plug-in's audio path gives up waiting for
// the stopped harness at once, and "frame dump" writes the stopped frame's variables into it
// (FrameDump.h). When its input closes it kills the program and ends.
#pragma once

#include "engine/debug/DebugSharedMemory.h"

#include <lldb/API/LLDB.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Toolchain
{
class LineDebugger
{
public:
    /** `program` and its arguments; `blockName` (may be empty) is the block the program serves. */
    LineDebugger (std::string program, std::vector<std::string> arguments, std::string blockName);
    ~LineDebugger();

    /** Serves standard input until it closes or "quit" arrives; the exit code. */
    int run();

private:
    void handleLine (const std::string& line);
    bool launch (std::string& error);
    void drainEvents();
    void reportState (lldb::SBEvent& event);
    void reportStop();
    /** The enabled breakpoint location at the address, of a breakpoint without condition,
        ignore count or auto-continue: its breakpoint's and its own id. */
    std::optional<std::pair<std::uint64_t, std::uint64_t>> plainBreakpointAt (lldb::addr_t address);
    void passProgramOutput();
    void say (const std::string& text);
    /** Says what happened in the program, on a line of its own. */
    void tell (const std::string& text);
    void endProgram();

    std::string program;
    std::vector<std::string> arguments;
    lldb::SBDebugger debugger;
    lldb::SBTarget target;
    lldb::SBProcess process;
    lldb::SBListener listener;
    std::unique_ptr<Debug::SharedMemory<Debug::State>> block;
    std::string blockName;
    bool quitting = false, atLineStart = true;
    int exitCode = 0;
};
} // namespace Toolchain

// The debug harness, the driver's "-host" mode: the process the line debugger runs, which
// hosts a mini-plugin for the plug-in while it is debugged:
//     vemra -host <mini-plugin file> <block name> <sample rate>
// It maps the debugger's shared block by its name (and removes the name: the plug-in and
// this process are its only peers), opens the mini-plugin by its own path (so that the
// debugger's breakpoints, set by file and line, resolve in it), creates its effect or
// Sound at the rate, prints "Debugging: " and the path, and then runs every block the
// plug-in hands over: the queued control and preset changes, the control values, the
// audio, and back the output, the control values, the debug audio, the graph (when it
// changed) and the console. Every call into the mini-plugin is guarded: a fault (after
// the debugger has shown it) raises the block's exception flag and the mini-plugin is
// called no more. The harness ends with its parent.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Toolchain
{
class DebugHarness
{
public:
    struct Options
    {
        std::string library;
        std::string blockName;
        double sampleRate = 44100.0;
    };

    /** Reads "-host <file> <block> <rate>"; nothing when the form or the rate is wrong. */
    static std::optional<Options> parse (const std::vector<std::string>& arguments);

    /** Serves blocks until the parent ends; 1 with a message on standard error when the
        block, the library or its sound cannot be had. */
    static int run (const Options& options);
};
} // namespace Toolchain

// What the vemra driver was asked to do, worked out from its command line: which mode,
// and for the compiler the argument list clang++ gets. The driver accepts the compile,
// precompiled-header, assembly and link forms the plug-in and the build tool write (with
// their Windows-only options) and turns them into their ELF equivalents; any other option
// is refused, so nothing unexpected reaches the compiler or the linker.
#pragma once

#include <string>
#include <vector>

namespace Toolchain
{
struct DriverCommand
{
    enum class Mode
    {
        compiler,      // run clang++ with compilerArguments
        printCompiler, // print the resolved compiler path
        debugger,      // -lldb: the line debugger over the harness
        harness        // -host: host a mini-plugin for the debugger
    };

    Mode mode = Mode::compiler;
    // Without the program name. The debugger: what follows "-lldb" (the program, "--" and
    // its arguments); the harness: every argument, "-host" first.
    std::vector<std::string> compilerArguments;
    std::string error; // not empty: refuse the command with this text

    /** Works out the command from the arguments after the program name. Compiles (anything
        that is not a link) get -fPIC, and hidden visibility unless every input is assembly;
        links get the system's STK library (as needed) and -Wl,--no-undefined. -gcodeview, -dll and -Wl,--pdb=... are dropped and
        -Wl,/include:S becomes -Wl,--undefined=S. Sets error to "Unsupported compiler
        option: " and the option for anything outside the accepted forms, "Missing value
        after " and the option when the last argument expects a value, "Invalid sound name: "
        and the name for a PLUGIN_NAME that is not an identifier, and "Invalid symbol name: "
        and the symbol for a forced symbol that is not one. No arguments at all give the
        error "No command given". */
    static DriverCommand parse (const std::vector<std::string>& arguments);
};
} // namespace Toolchain

// vemra, the compiler driver the plug-ins and the build tool start: it checks and
// translates their command line and then becomes clang++-14, so the compiler's output
// and exit code reach the caller unchanged. Its "-lldb" mode becomes the line debugger
// beside it (vemra-lldb) and its "-host" mode is the debug harness that debugger runs.
#include "CompilerLookup.h"
#include "DebugHarness.h"
#include "toolchain/driver/DriverCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
// One line in the diagnostics' own "error:" form, so the plug-in's diagnostics list shows
// it as an error.
int refuse (const std::string& text)
{
    std::fprintf (stderr, "vemra: error: %s\n", text.c_str());
    return 1;
}

int runCompiler (const std::vector<std::string>& arguments)
{
    const auto compiler = Toolchain::findCompiler();

    if (! compiler.error.empty())
        return refuse (compiler.error);

    std::vector<char*> argv;
    argv.push_back (const_cast<char*> (compiler.path.c_str()));

    for (auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);
    std::fflush (nullptr);
    execv (compiler.path.c_str(), argv.data());

    return refuse ("could not start " + compiler.path + ": " + std::strerror (errno));
}

// The line debugger is a program of its own beside the driver: liblldb, loaded into the
// driver, would make every compile start ten times slower.
int runDebugger (const std::vector<std::string>& arguments)
{
    const auto self = Toolchain::resolvePath ("/proc/self/exe");
    const auto folder = self.substr (0, self.find_last_of ('/') + 1);
    const auto program = folder + "vemra-lldb";

    std::vector<char*> argv;
    argv.push_back (const_cast<char*> (program.c_str()));
    for (auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    std::fflush (nullptr);
    execv (program.c_str(), argv.data());
    return refuse ("could not start " + program + ": " + std::strerror (errno));
}

int runHarness (const std::vector<std::string>& arguments)
{
    const auto options = Toolchain::DebugHarness::parse (arguments);
    if (! options)
        return refuse ("Usage: -host <mini-plugin> <block name> <sample rate>");
    return Toolchain::DebugHarness::run (*options);
}

int printCompiler()
{
    const auto compiler = Toolchain::findCompiler();

    if (! compiler.error.empty())
        return refuse (compiler.error);

    std::printf ("%s\n", Toolchain::resolvePath (compiler.path).c_str());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto command = Toolchain::DriverCommand::parse ({ argv + 1, argv + argc });

    if (! command.error.empty())
        return refuse (command.error);

    switch (command.mode)
    {
        case Toolchain::DriverCommand::Mode::compiler: return runCompiler (command.compilerArguments);
        case Toolchain::DriverCommand::Mode::printCompiler: return printCompiler();
        case Toolchain::DriverCommand::Mode::debugger: return runDebugger (command.compilerArguments);
        case Toolchain::DriverCommand::Mode::harness: return runHarness (command.compilerArguments);
    }

    return refuse ("unknown mode");
}

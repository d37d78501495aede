// vemra, the compiler driver the plug-ins and the build tool start: it checks and
// translates their command line and then becomes clang++-14, so the compiler's output
// and exit code reach the caller unchanged.
#include "CompilerLookup.h"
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
        case Toolchain::DriverCommand::Mode::debugger: return refuse ("the debugger is not available in this build");
        case Toolchain::DriverCommand::Mode::harness:
            return refuse ("the debug harness is not available in this build");
    }

    return refuse ("unknown mode");
}

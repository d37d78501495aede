// Where the driver finds the compiler it runs: the system's clang++-14, or another
// compiler named by the environment (for tests and unusual installs).
#pragma once

#include <string>

namespace Toolchain
{
struct CompilerLocation
{
    std::string path;  // as found (keeps the name clang++ uses to pick its C++ mode)
    std::string error; // not empty when no compiler could be found
};

/** The compiler: the file VEMRA_CLANGXX names when that is set and not empty, else the
    first clang++-14 on PATH, else /usr/bin/clang++-14; each must be an executable regular
    file. Fails with a text saying what was looked for and how to install it. */
CompilerLocation findCompiler();

/** The compiler's path with every link resolved, or the path unchanged when it cannot be
    resolved. */
std::string resolvePath (const std::string& path);
} // namespace Toolchain

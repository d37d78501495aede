// The rules for the texts that reach the compiler from outside the program: options
// carried by a project (a capsule's manifest, a recovered project), a sound's name, which
// becomes a macro, and the optimisation flags. Shared by the build tool, the compiler driver
// and the plug-in's builder (which is why it is a library of its own, standard library
// only, that the driver can take without JUCE).
#pragma once

#include <array>
#include <string_view>

namespace Tarpo
{
/** True for an option a project may carry: -D and -U with a macro, a warning option -W...
    (never -Wl, -Wa or -Wp, which hand text to the linker, assembler or preprocessor),
    -ffast-math, -fno-fast-math, -ffinite-math-only, -fno-finite-math-only and
    -ffp-contract= with fast, on, off or fast-honor-pragmas. */
bool isProjectCompilerOption (std::string_view option);

/** The optimisation flags a build accepts, in the order of the plug-in's optimisation
    setting (its index picks one). */
constexpr std::array<std::string_view, 6> optimisationFlags { "-O0", "-O1", "-O2", "-O3", "-Os", "-Oz" };

/** True exactly for one of optimisationFlags (case-sensitive). */
bool isOptimisationFlag (std::string_view option);

/** True for a name that is a C++ identifier of 1 to 128 characters made of A-Z, a-z, 0-9
    and "_", not starting with a digit. */
bool isIdentifierName (std::string_view name);
} // namespace Tarpo

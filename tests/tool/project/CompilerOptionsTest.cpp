// The rules for compiler options a project carries and for sound names, which the build
// tool and the compiler driver share.
#include "tool/project/CompilerOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Allowed are -D with an identifier name and an optional value, -U without a value, -W warning
// options but not the -Wl, -Wa and -Wp pass-throughs or a bare -W, the fast-math and finite-math
// switches, and -ffp-contract with a known mode; anything else, including -O3, -I, an empty string
// or a file name, is refused.
TEST (CompilerOptions, AProjectMayCarryMacrosWarningsAndFloatingPointChoicesOnly)
{
    const struct
    {
        const char* option;
        bool allowed;
    } cases[] = {
        { "-DGAIN=2", true },
        { "-DNAME=\"a b\"", true },
        { "-DFLAG", true },
        { "-UNDEBUG", true },
        { "-Wall", true },
        { "-Wno-unused-parameter", true },
        { "-Werror=shadow", true },
        { "-ffast-math", true },
        { "-fno-fast-math", true },
        { "-ffinite-math-only", true },
        { "-fno-finite-math-only", true },
        { "-ffp-contract=fast", true },
        { "-ffp-contract=off", true },
        { "-D", false },
        { "-D1X=2", false },
        { "-D=2", false },
        { "-UX=1", false },
        { "-Wl,-rpath,/tmp", false },
        { "-Wa,--defsym,x=1", false },
        { "-Wp,-MD,/x", false },
        { "-W", false },
        { "-ffp-contract=maybe", false },
        { "-fplugin=x.so", false },
        { "-O3", false },
        { "-I/etc", false },
        { "-include", false },
        { "-o", false },
        { "", false },
        { "main.cpp", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Tarpo::isProjectCompilerOption (c.option), c.allowed) << c.option;
}

// The limit is inclusive: 128 letters pass and 129 fail. A leading digit, a space, a dash, a dot,
// a quote and non-ASCII bytes each make a name invalid.
TEST (CompilerOptions, ASoundNameIsAnIdentifierOfAtMost128Characters)
{
    const struct
    {
        std::string name;
        bool valid;
    } cases[] = {
        { "MySound", true },
        { "_x9", true },
        { std::string (128, 'a'), true },
        { "", false },
        { "9lives", false },
        { "My Sound", false },
        { "a-b", false },
        { "a.b", false },
        { "a\"b", false },
        { std::string (129, 'a'), false },
        { "Gr\xc3\xbcn", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Tarpo::isIdentifierName (c.name), c.valid) << c.name;
}
} // namespace

// Matching is exact: -Ofast, -Og, a bare -O, lowercase -o2, a trailing space and -O4 are all
// refused.
TEST (CompilerOptions, TheOptimisationFlagsAreExactlyTheSixABuildAccepts)
{
    for (const auto flag : { "-O0", "-O1", "-O2", "-O3", "-Os", "-Oz" })
        EXPECT_TRUE (Tarpo::isOptimisationFlag (flag)) << flag;

    for (const auto flag : { "-Ofast", "-Og", "-O", "-o2", "-O2 ", "", "-O4" })
        EXPECT_FALSE (Tarpo::isOptimisationFlag (flag)) << flag;

    // The list's order is relied on, since index 2 is read as the default.
    EXPECT_EQ (Tarpo::optimisationFlags[2], "-O2"); // the plug-in's default setting
}

// What a project brings from outside is checked before it reaches a command line.
#include "tool/project/ProjectOptions.h"
#include "ToolTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using ToolTests::failureOf;

// The thrown message is the fixed prefix followed by the option as given, so an empty option
// yields the prefix alone.
TEST (ProjectOptions, OnlyMacrosWarningsAndFloatingPointOptionsPass)
{
    for (const auto* option :
         { "-DGAIN=2", "-UNDEBUG", "-Wall", "-Wno-shadow", "-ffast-math", "-fno-finite-math-only", "-ffp-contract=on" })
        EXPECT_EQ (failureOf ([&] { Tarpo::checkProjectCompilerOption (option); }), "<no error>") << option;

    for (const auto* option : { "-Wl,-rpath,/tmp", "-fplugin=x.so", "-include", "-o", "-I/etc", "-O3", "" })
        EXPECT_EQ (failureOf ([&] { Tarpo::checkProjectCompilerOption (option); }),
                   std::string ("Unsupported compiler option: ") + option)
            << option;
}

// Underscores and digits after the first character are fine; every bad name gets the same message,
// without the name in it.
TEST (ProjectOptions, ASoundNameMustBeAnIdentifier)
{
    EXPECT_EQ (failureOf ([] { Tarpo::checkSoundName ("MySound_2"); }), "<no error>");

    for (const auto* name : { "", "2Sound", "My Sound", "a\"b", "x;y" })
        EXPECT_EQ (failureOf ([&] { Tarpo::checkSoundName (name); }), "Invalid source class name") << name;
}
} // namespace

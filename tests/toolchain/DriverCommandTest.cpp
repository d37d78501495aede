// The driver's command-line rules: the forms the plug-in and the build tool write become
// ELF compiler and linker runs, and nothing else gets through.
#include "toolchain/driver/DriverCommand.h"
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace
{
using Arguments = std::vector<std::string>;
using Mode = Toolchain::DriverCommand::Mode;

// Splits the line into arguments the way a command line is split, unquoting paths, before parsing.
Toolchain::DriverCommand parseLine (const std::string& line)
{
    return Toolchain::DriverCommand::parse (Platform::splitCommandLine (line));
}

// The driver puts these flags in front of every command that compiles C++. An assembly-only
// command gets just -fPIC, and a pure link gets neither.
const std::string compileFlags = "-fPIC -fvisibility=hidden -fvisibility-inlines-hidden ";

// The release compile drops -gcodeview and the doubled space. The link drops -Wl,--pdb= and -dll,
// turns /include:name into --undefined=name, and appends the STK library, taken only as needed,
// and --no-undefined.
TEST (DriverCommand, TranslatesEveryFormOfThePluginAndTheBuildToolForElf)
{
    const struct
    {
        const char* form;
        std::string line, expected;
    } cases[] = {
        { "plug-in release compile",
          R"(-c "My Sound.cpp" -std=c++17 -g -gcodeview -O2 -iquote . -I "/d" -I "/d/include" -fexceptions  -DPLUGIN_NAME=MySound -MMD -MF "/w s/0.d")",
          compileFlags
              + R"(-c "My Sound.cpp" -std=c++17 -g -O2 -iquote . -I /d -I /d/include -fexceptions -DPLUGIN_NAME=MySound -MMD -MF "/w s/0.d")" },
        { "plug-in debug compile",
          R"(-c "/d/include/VSound.cpp" -std=c++17 -g -fdiagnostics-show-template-tree -iquote . -I "/d" -I "/d/include"  -D_DEBUG -DPLUGIN_NAME=MySound)",
          compileFlags
              + R"(-c /d/include/VSound.cpp -std=c++17 -g -fdiagnostics-show-template-tree -iquote . -I /d -I /d/include -D_DEBUG -DPLUGIN_NAME=MySound)" },
        { "plug-in link",
          R"(-g -Wl,--pdb= -Wl,/include:vemra_source_bundle -shared -dll "/c/include.o" "/w/source.o" VSound.o -o "MySound.so")",
          R"(-g -Wl,--undefined=vemra_source_bundle -shared /c/include.o /w/source.o VSound.o -o MySound.so -Wl,--push-state,--as-needed -lstk -Wl,--pop-state -Wl,--no-undefined)" },
        { "build tool proxy link",
          R"(-shared -Wl,--pdb= -Wl,/include:vemra_source_bundle -Wl,/include:vemra_tarpo_marker a.o b.o c.o marker.o -o t.so)",
          R"(-shared -Wl,--undefined=vemra_source_bundle -Wl,--undefined=vemra_tarpo_marker a.o b.o c.o marker.o -o t.so -Wl,--push-state,--as-needed -lstk -Wl,--pop-state -Wl,--no-undefined)" },
        { "build tool precompiled header",
          R"(-std=c++17 -O2 -fexceptions -I /s -I /p -iquote /p -DPLUGIN_NAME=S -Wall -ffast-math -O2 -ffile-prefix-map=/p=/w/project -DVEMRA=1 -MD -MF /h/prefix.d -x c++-header /h/prefix.h -o /h/vemra.tmp.pch)",
          compileFlags
              + R"(-std=c++17 -O2 -fexceptions -I /s -I /p -iquote /p -DPLUGIN_NAME=S -Wall -ffast-math -O2 -ffile-prefix-map=/p=/w/project -DVEMRA=1 -MD -MF /h/prefix.d -x c++-header /h/prefix.h -o /h/vemra.tmp.pch)" },
        { "build tool sound compile",
          R"(-std=c++17 -Oz -I/s -DVEMRA_TARPO_BUFFERED=1 -DVEMRA=1 -include-pch /h/vemra.pch -c /s/VSound.cpp -o /b/VSound-proxy.o)",
          compileFlags
              + R"(-std=c++17 -Oz -I/s -DVEMRA_TARPO_BUFFERED=1 -DVEMRA=1 -include-pch /h/vemra.pch -c /s/VSound.cpp -o /b/VSound-proxy.o)" },
        { "build tool assembly", "-c /b/edit-1.source.s -o /b/edit-1.source.o",
          "-fPIC -c /b/edit-1.source.s -o /b/edit-1.source.o" },
        { "compile and link in one command", "-shared x.cpp -o x.so",
          compileFlags
              + "-shared x.cpp -o x.so -Wl,--push-state,--as-needed -lstk -Wl,--pop-state -Wl,--no-undefined" },
        { "assemble and link in one command", "-shared a.s b.o libc.so.6 -o t.so",
          "-fPIC -shared a.s b.o libc.so.6 -o t.so -Wl,--push-state,--as-needed -lstk -Wl,--pop-state "
          "-Wl,--no-undefined" },
        { "version", "--version", "--version" },
    };

    // The expected line is split too, so the comparison runs argument by argument and quoting
    // differences do not count.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.form);
        const auto command = parseLine (c.line);
        EXPECT_EQ (command.error, "");
        EXPECT_EQ (command.mode, Mode::compiler);
        EXPECT_EQ (command.compilerArguments, Platform::splitCommandLine (c.expected));
    }
}

// Each error names the refused argument. "-x assembler" is reported with its value, a trailing -o
// is a missing value, a sound name with a space or an empty one is invalid, a symbol containing a
// comma is invalid, and an empty argument list has its own text.
TEST (DriverCommand, RefusesWhatNoCallerWritesWithATextNamingIt)
{
    const struct
    {
        Arguments arguments;
        std::string error;
    } cases[] = {
        { { "-c", "a.cpp", "-Wl,-rpath,/tmp" }, "Unsupported compiler option: -Wl,-rpath,/tmp" },
        { { "-c", "a.cpp", "-Wp,-MD,/etc/x" }, "Unsupported compiler option: -Wp,-MD,/etc/x" },
        { { "-c", "a.cpp", "-fplugin=/tmp/evil.so" }, "Unsupported compiler option: -fplugin=/tmp/evil.so" },
        { { "-c", "a.cpp", "-std=c++20" }, "Unsupported compiler option: -std=c++20" },
        { { "-c", "a.cpp", "-Ofast" }, "Unsupported compiler option: -Ofast" },
        { { "-c", "a.cpp", "-include", "/etc/passwd" }, "Unsupported compiler option: -include" },
        { { "-x", "assembler", "a.s" }, "Unsupported compiler option: -x assembler" },
        { { "-c", "a.cpp", "-o" }, "Missing value after -o" },
        { { "-c", "a.cpp", "-DPLUGIN_NAME=My Sound" }, "Invalid sound name: My Sound" },
        { { "-c", "a.cpp", "-DPLUGIN_NAME=" }, "Invalid sound name: " },
        { { "-shared", "a.o", "-Wl,/include:x,--wrap=malloc" }, "Invalid symbol name: x,--wrap=malloc" },
        { {}, "No command given" },
    };

    // Only the error text is checked for these.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        EXPECT_EQ (Toolchain::DriverCommand::parse (c.arguments).error, c.error);
    }
}

TEST (DriverCommand, TheDebuggerAndHarnessFormsSelectTheirModes)
{
    // "-lldb" with a program and arguments after "--" selects the debugger, "-host" alone the
    // harness, and "--print-compiler" its own mode.
    EXPECT_EQ (parseLine (R"(-lldb "/d/vemra" -- -host "/b/My Sound.so")").mode, Mode::debugger);
    EXPECT_EQ (parseLine (R"(-host "/b/My Sound.so")").mode, Mode::harness);
    EXPECT_EQ (parseLine ("--print-compiler").mode, Mode::printCompiler);
}
} // namespace

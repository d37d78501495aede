// Compiler output read into diagnostics: real clang-14 and vemra driver output on broken
// sources (errors, warnings, notes, template trees, include stacks, linker errors), the
// parenthesised and drive-letter forms that logs from elsewhere carry, and output that
// arrives in pieces.
#include "toolchain/CompilerDiagnostic.h"
#include "toolchain/CompilerOutputParser.h"
#include "toolchain/fixtures/DriverWorkspace.h"
#include "LongCompilerLines.h"
#include "support/SoundCompiler.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
namespace fs = std::filesystem;
using Toolchain::Diagnostic;

// Fixtures are read in place from the source tree, so the clang run below can use this folder as
// its working directory and see the sources by their bare names.
const fs::path broken = TestSupport::sourceFolder() / "tests" / "toolchain" / "fixtures" / "broken";

/** One expected line: found by a piece of its text, then checked field by field. The
    numbers come from the fixtures' sources (where the mistakes are); a line in a system
    header, whose numbers change with the installed library, says anyPlace. */
constexpr int anyPlace = -1;

// One expected row: the fields a single output line must parse into, checked one by one in
// expectLines.
struct Expected
{
    // A piece of text that picks the first output line containing it; the row then checks only
    // that line.
    const char* identifiedBy;
    const char* fileName; // the file's name; the parsed path must end with it
    // line and column may be anyPlace, which only requires both to be positive; severity is
    // compared with the Diagnostic constants.
    int line, column, severity;
    // The prefix the parser puts on include-stack lines, or empty for ordinary ones.
    const char* note;
    // The parsed message must start with this; an empty string accepts any message.
    const char* messageStart;
};

// Splits the output into lines, then parses each row's chosen line on its own, with no context
// from the lines before it, so every row tests the single-line parser in isolation.
void expectLines (const std::string& output, std::initializer_list<Expected> table)
{
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (output.c_str()));

    for (const auto& e : table)
    {
        // Names the row in any failure below, since the same checks run for every row.
        SCOPED_TRACE (e.identifiedBy);
        int found = -1;
        // The found < 0 condition stops at the first match, so a phrase repeated later in the
        // output still selects its earliest line.
        for (int i = 0; i < lines.size() && found < 0; ++i)
            if (lines[i].contains (e.identifiedBy))
                found = i;
        // An ASSERT here returns from expectLines, so rows after a missing line go unchecked; the
        // output is printed to show what was there.
        ASSERT_GE (found, 0) << output;

        const auto d = Toolchain::parseCompilerOutput (lines[found]);
        // An empty expected name means the parser must find no file at all.
        if (*e.fileName == 0)
            EXPECT_EQ (d.file, "");
        else
            EXPECT_TRUE (d.file.endsWith (juce::String ("/") + e.fileName) || d.file == e.fileName) << d.file;
        // An indented line must not have its leading spaces folded into the path.
        EXPECT_FALSE (d.file.startsWithChar (' ')) << d.file;
        if (e.line == anyPlace)
        {
            EXPECT_GT (d.line, 0);
            EXPECT_GT (d.column, 0);
        }
        else
        {
            EXPECT_EQ (d.line, e.line);
            EXPECT_EQ (d.column, e.column);
        }
        EXPECT_EQ (d.severity, e.severity);
        EXPECT_EQ (d.note, e.note);
        EXPECT_TRUE (d.message.startsWith (e.messageStart)) << d.message;
    }
}

// Shared by the clang and driver runs. Include-stack rows carry a line but column 0, and notes and
// template-tree rows are plain. The table holds 5 error rows (undeclaredInHeader, no viable
// conversion, no matching function, missingGain, member reference) and 1 warning row, matching the
// summary's "1 warning and 5 errors".
const std::initializer_list<Expected> mistakes = {
    { "In file included from", "Mistakes.cpp", 2, 0, Diagnostic::plain, "Included from ", "" },
    { "Included.h:3:", "Included.h", 3, 0, Diagnostic::plain, "Included from ", "" },
    { "undeclaredInHeader'", "Deeper.h", 3, 30, Diagnostic::error, "", "error: use of undeclared identifier" },
    { "unused variable", "Mistakes.cpp", 13, 9, Diagnostic::warning, "", "warning: unused variable 'unused'" },
    { "no viable conversion", "Mistakes.cpp", 19, 32, Diagnostic::error, "", "error: no viable conversion" },
    { "[float != std::string]>", "", 0, 0, Diagnostic::plain, "", "    [float != std::string]>" },
    { "map(const map&) = default;", "", 0, 0, Diagnostic::plain, "", "      map(const map&)" },
    { "stl_map.h:", "stl_map.h", anyPlace, anyPlace, Diagnostic::plain, "", "note: candidate constructor not viable" },
    { "no matching function", "Mistakes.cpp", 21, 12, Diagnostic::error, "",
      "error: no matching function for call to 'shape'" },
    { "requires 2 arguments", "Mistakes.cpp", 6, 7, Diagnostic::plain, "", "note: candidate function not viable" },
    { "'missingGain'", "Mistakes.cpp", 21, 36, Diagnostic::error, "", "error: use of undeclared identifier" },
    { "member reference base type", "Mistakes.cpp", 9, 25, Diagnostic::error, "", "error: member reference" },
    { "in instantiation of", "Mistakes.cpp", 20, 15, Diagnostic::plain, "",
      "note: in instantiation of function template" },
    { "errors generated.", "", 0, 0, Diagnostic::plain, "", "1 warning and 5 errors generated." },
};
} // namespace

TEST (CompilerDiagnostic, LinesOfRealClangOutputPointAtTheMistakesInTheFixture)
{
    // Run from the fixture folder, so clang reports paths relative to it, and the rows' names
    // match by equality.
    const auto run = TestSupport::runTool ({ TestSupport::clangxx(), "-std=c++17", "-fsyntax-only", "-Wall",
                                             "-fdiagnostics-show-template-tree", "Mistakes.cpp" },
                                           broken.string());
    // A non-zero exit shows clang really produced errors, so the rows have lines to find.
    ASSERT_NE (run.exitCode, 0);
    expectLines (run.output, mistakes);
}

TEST (CompilerDiagnostic, LinesOfTheDriversOutputPointAtTheSameMistakesByFullPath)
{
    TestSupport::DriverWorkspace w;
    // The source is given by full path, so file fields come back absolute and match the rows
    // through their "/" + name ending.
    const auto compile = w.runArguments ({ "-c", (broken / "Mistakes.cpp").string(), "-std=c++17", "-g", "-Wall",
                                           "-fdiagnostics-show-template-tree", "-iquote", ".", "-o", "Mistakes.o" });
    ASSERT_NE (compile.exitCode, 0);
    expectLines (compile.output, mistakes);
    // The raw output must carry the header's error text as clang wrote it, not only lines the
    // parser accepts.
    EXPECT_NE (compile.output.find (" error: use of undeclared identifier 'undeclaredInHeader'"), std::string::npos);
}

TEST (CompilerDiagnostic, LinkerErrorsAndTheDriversRefusalsAreRead)
{
    TestSupport::DriverWorkspace w;
    // Each pass compiles with and without -g, because the linker's message takes a different form
    // in each.
    for (const bool debugInfo : { true, false })
    {
        SCOPED_TRACE (debugInfo);
        std::vector<std::string> compile { "-c", (broken / "Unresolved.cpp").string(), "-std=c++17", "-o",
                                           "Unresolved.o" };
        if (debugInfo)
            compile.push_back ("-g");
        // Compiling must succeed: the undefined reference only appears at link time.
        ASSERT_EQ (w.runArguments (compile).exitCode, 0);

        const auto link = w.runArguments (
            { "-g", "-Wl,--pdb=", "-shared", "-dll", "Unresolved.o", "-o", "Unresolved.so" });
        ASSERT_NE (link.exitCode, 0);

        if (debugInfo)
            expectLines (link.output,
                         { { ":4: undefined reference", "Unresolved.cpp", 4, 0, Diagnostic::plain, "",
                             "undefined reference to `undefinedShape(float)'" } });
        else
            expectLines (link.output, { { ":(.text+", "", 0, 0, Diagnostic::plain, "", "Unresolved.cpp:(.text+" } });

        // In both passes the linker's own line stays plain, while clang's closing "linker command
        // failed" line is an error.
        expectLines (
            link.output,
            {
                { "in function `process'", "", 0, 0, Diagnostic::plain, "", "/usr/bin/ld: " },
                { "linker command failed", "", 0, 0, Diagnostic::error, "", "clang: error: linker command failed" },
            });
    }

    // The driver's refusal of an unknown option is read as an error with no file.
    const auto refused = w.runArguments ({ "-c", "x.cpp", "-fbogus" });
    expectLines (
        refused.output,
        { { "Unsupported", "", 0, 0, Diagnostic::error, "", "vemra: error: Unsupported compiler option: -fbogus" } });
}

TEST (CompilerDiagnostic, OtherFormsAndNearMissesAreReadAsLogsFromElsewhereWriteThem)
{
    struct Case
    {
        const char* line;
        Diagnostic expected;
    };
    // Each expectation lists file, message, note, line, column, severity, with severity 2 for
    // errors, 1 for warnings and 0 otherwise. A drive letter's colon and spaces stay in the path.
    // The (line,col) and (line) forms are read as locations. A "from" line ending in a comma stays
    // plain text, while one ending in a colon gives a file. A non-numeric column leaves column 0
    // and keeps the rest as the message. A line number too large for an int drops the location but
    // keeps the error severity.
    const Case cases[] = {
        { "C:\\Users\\me\\My Sound.cpp:12:5: error: expected ';'",
          { "C:\\Users\\me\\My Sound.cpp", "error: expected ';'", "", 12, 5, 2 } },
        { "Sound.cpp(12,5): error C2065: 'x': undeclared identifier",
          { "Sound.cpp", "error C2065: 'x': undeclared identifier", "", 12, 5, 2 } },
        { "Sound.cpp(12): warning C4244: conversion", { "Sound.cpp", "warning C4244: conversion", "", 12, 0, 1 } },
        { "In file included from /a/b.h:3:", { "/a/b.h", "", "Included from ", 3, 0, 0 } },
        { "                 from /a/c.h:7,", { "", "                 from /a/c.h:7,", "", 0, 0, 0 } },
        { "                 from /a/c.h:7:", { "/a/c.h", "", "From ", 7, 0, 0 } },
        { "\"quoted file.cpp\":4:2: warning: x", { "quoted file.cpp", "warning: x", "", 4, 2, 1 } },
        { "x.cpp:3:5: note: candidate (1): takes 2 arguments",
          { "x.cpp", "note: candidate (1): takes 2 arguments", "", 3, 5, 0 } },
        { "summary: (1): not a location", { "", "summary: (1): not a location", "", 0, 0, 0 } },
        { "x.cpp:12:abc: something", { "x.cpp", "abc: something", "", 12, 0, 0 } },
        { "note: a:b:c: no digits", { "", "note: a:b:c: no digits", "", 0, 0, 0 } },
        { "message: with 3:4: digits inside", { "", "message: with 3:4: digits inside", "", 0, 0, 0 } },
        { "2 errors generated.", { "", "2 errors generated.", "", 0, 0, 0 } },
        { "Error while linking", { "", "Error while linking", "", 0, 0, 2 } },
        { "warning treated as error", { "", "warning treated as error", "", 0, 0, 1 } },
        { "x.cpp:99999999999:1: error: huge", { "", "x.cpp:99999999999:1: error: huge", "", 0, 0, 2 } },
        { "", { "", "", "", 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // Fields are compared one by one, so a failure names the field along with its input line.
        const auto d = Toolchain::parseCompilerOutput (c.line);
        EXPECT_EQ (d.file, c.expected.file) << c.line;
        EXPECT_EQ (d.message, c.expected.message) << c.line;
        EXPECT_EQ (d.note, c.expected.note) << c.line;
        EXPECT_EQ (d.line, c.expected.line) << c.line;
        EXPECT_EQ (d.column, c.expected.column) << c.line;
        EXPECT_EQ (d.severity, c.expected.severity) << c.line;
    }
}

TEST (CompilerOutputParser, OutputInPiecesGivesTheSameDiagnosticsAsTheWholeLog)
{
    const auto run = TestSupport::runTool ({ TestSupport::clangxx(), "-std=c++17", "-fsyntax-only", "-Wall",
                                             "-fdiagnostics-show-template-tree", "Mistakes.cpp" },
                                           broken.string());
    // The same log with Windows line ends too, so a CR LF pair can fall across two pieces.
    const auto log = juce::String::fromUTF8 (run.output.c_str());
    // The same log with LF, CR LF and bare CR line ends, so that a CR LF pair can be split across
    // two appended pieces.
    for (const auto& text : { log, log.replace ("\n", "\r\n"), log.replace ("\n", "\r") })
    {
        Toolchain::CompilerOutputParser whole;
        whole.append (text);
        // Over 20 complete lines, so the split rounds below exercise many line boundaries.
        ASSERT_GT (whole.getCompleteLines().size(), 20u);

        // A fixed seed keeps the piece lengths, and so any failing round, reproducible.
        std::mt19937 random (7);
        for (int round = 0; round < 20; ++round)
        {
            Toolchain::CompilerOutputParser pieces;
            for (int start = 0; start < text.length();)
            {
                // Pieces of 1 to 40 characters often cut a line, a location or a CR LF pair in the
                // middle.
                const int length = std::uniform_int_distribution<int> (1, 40) (random);
                pieces.append (text.substring (start, start + length));
                start += length;
            }
            // Whole diagnostic lists must be equal, including the tail parsed after the last line
            // end.
            ASSERT_EQ (pieces.getDiagnostics(), whole.getDiagnostics()) << "round " << round;
        }
    }

    Toolchain::CompilerOutputParser parser;
    // The text after the last newline is held as the tail, not as a complete line.
    parser.append ("a.cpp:1:2: error: x\nb.cpp:3:");
    EXPECT_EQ (parser.getCompleteLines().size(), 1u);
    EXPECT_EQ (parser.getTail(), "b.cpp:3:");
    // getDiagnostics also parses the unterminated tail as it stands, so "b.cpp:3:" already yields
    // file b.cpp.
    EXPECT_EQ (parser.getDiagnostics().back().file, "b.cpp") << "the unterminated line counts as it stands";
    // The next piece completes the held line as "b.cpp:3:4: warning: y", so its column becomes 4
    // and its severity warning.
    parser.append ("4: warning: y\n");
    ASSERT_EQ (parser.getCompleteLines().size(), 2u);
    EXPECT_EQ (parser.getCompleteLines()[1].column, 4);
    EXPECT_EQ (parser.getCompleteLines()[1].severity, Diagnostic::warning);
}

TEST (CompilerDiagnostic, ALongLineFullOfColonsIsReadAsAShortOneIs)
{
    const auto error = ToolchainTests::longErrorLine();
    const auto d = Toolchain::parseCompilerOutput (error);
    EXPECT_EQ (d.file, "/p/Sound.cpp");
    EXPECT_EQ (d.line, 12);
    EXPECT_EQ (d.column, 7);
    EXPECT_EQ (d.severity, Diagnostic::error);
    EXPECT_EQ (d.note, "");
    // The message is everything after "12:7: ", taken whole rather than cut at some later colon.
    EXPECT_TRUE (d.message == error.fromFirstOccurrenceOf ("12:7: ", false, false)) << "the whole message";

    const auto minified = ToolchainTests::longLineWithoutLocation();
    // A long line with no location parses to a plain diagnostic whose message is the entire line.
    const Diagnostic plainLine { "", minified, "", 0, 0, Diagnostic::plain };
    EXPECT_TRUE (Toolchain::parseCompilerOutput (minified) == plainLine);

    // In pieces, as a console prints it, and at the end of a log.
    Toolchain::CompilerOutputParser parser;
    parser.append ("a.cpp:1:2: warning: x\n");
    // The long line arrives in 10000-character pieces after a short complete line, as a console
    // would print it.
    for (int start = 0; start < error.length(); start += 10000)
        parser.append (error.substring (start, start + 10000));
    parser.append ("\n");
    // Both lines are complete only after the final newline, and the long one must parse exactly as
    // it did when given whole.
    ASSERT_EQ (parser.getCompleteLines().size(), 2u);
    EXPECT_TRUE (parser.getCompleteLines()[1] == d);
}

// Dependency files: escapes, continuations and target forms, and a real compiler's file
// for sources whose paths hold blanks.
#include "tool/jobs/CompilerRun.h"
#include "tool/jobs/DependencyFile.h"
#include "ToolTestHelpers.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;
using ToolTests::asFile;
using ToolTests::failureOf;

TEST (DependencyFile, UnescapesBlanksAndDollarsJoinsContinuationsAndKeepsOtherBackslashes)
{
    // One text covers several rules. A backslash before a blank keeps the blank in the name, a
    // backslash before a newline joins the lines, and $$ gives one $. The Windows backslashes in
    // C:\p\a.h stay as they are.
    const auto paths = Tarpo::parseDependencyFile ("out.o: C:\\p\\a.h C:\\p\\my\\ file.h \\\n  $$x.h\n");
    EXPECT_EQ (paths, (juce::StringArray { "C:\\p\\a.h", "C:\\p\\my file.h", "$x.h" }));
}

TEST (DependencyFile, FindsTheTargetsColonOrFailsWithoutOne)
{
    const struct
    {
        juce::String text;
        juce::StringArray paths;
    } cases[] = {
        { "C:\\out\\x.o: a.h\r\n", { "a.h" } },
        { "x.o:\n a.h \\\r\n b\\#c.h \\:d.h \\\\e.h\n", { "a.h", "b#c.h", ":d.h", "\\e.h" } },
        { "x.o: \n", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Tarpo::parseDependencyFile (c.text), c.paths);
    }

    // Text without a colon, and empty text, fail with the same sentence.
    EXPECT_EQ (failureOf ([] { Tarpo::parseDependencyFile ("x.o a.h b.h\n"); }), "Invalid compiler dependency file");
    EXPECT_EQ (failureOf ([] { Tarpo::parseDependencyFile (""); }), "Invalid compiler dependency file");
}

// The paths hold blanks, a $ and a #, which a make-style file must escape. The driver writes the
// file through -MMD -MF, and the parse must give back the absolute paths in this order, source
// first.
TEST (DependencyFile, ReadsARealCompilersFileForPathsWithBlanks)
{
    TestSupport::TemporaryFolder folder ("dependency file");
    const auto project = folder.path() / "my project";
    const auto source = folder.write (
        "my project/my sound.cpp",
        "#include \"helpers/gain $ shape.h\"\n#include \"x#y.h\"\nint f() { return g + h; }\n");
    const auto helper = folder.write ("my project/helpers/gain $ shape.h", "constexpr int g = 1;\n");
    const auto hashed = folder.write ("my project/x#y.h", "constexpr int h = 2;\n");
    const auto dependencies = project / "out dir" / "0.d";
    fs::create_directories (dependencies.parent_path());

    Tarpo::runCompiler ({ VEMRA_DRIVER_PROGRAM, "-c", source.string(), "-o", (project / "my sound.o").string(),
                          "-std=c++17", "-MMD", "-MF", dependencies.string() },
                        asFile (project), {}, {}, {}, {});

    EXPECT_EQ (Tarpo::parseDependencyFile (asFile (dependencies).loadFileAsString()),
               (juce::StringArray { source.string(), helper.string(), hashed.string() }));
}
} // namespace

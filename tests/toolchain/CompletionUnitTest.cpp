// One editor's parsed source answering completion requests with the system's libclang over
// the real SDK headers: parsed once, answering from the editor's text, following changed
// include lines, and agreeing with clang's own completion tool at the same spot.
#include "toolchain/CompletionUnit.h"

#include "support/LibclangUnderAddressSanitizer.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

namespace
{
// Reads the whole stream through its buffer, so the text comes back unchanged, line ends included.
std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A name, its priority and its availability: what both tools report of a result.
using Completion = std::tuple<std::string, unsigned, int>;

// gtest builds the fixture afresh for each test, so each test gets its own temporary folder, while
// the libclang library is shared by all of them.
class CompletionUnitTest : public ::testing::Test
{
protected:
    // Opened on the first call and kept for the rest of the process; while it is not open, each
    // call tries again.
    static Toolchain::ClangLibrary& library()
    {
        static Toolchain::ClangLibrary clang;
        if (! clang.isOpen())
            clang.open();
        return clang;
    }

    // The source copies, the copied headers and any files a test adds all go here, and this folder
    // is also the include folder of the request's arguments.
    TestSupport::TemporaryFolder folder { "vemra-completion" };

    // The order is relied on: index 5 is the project's -I, where one test inserts a working-folder
    // argument ahead of the includes, and "-fexceptions" must stay last because another test
    // replaces the last argument. The project folder comes before the SDK include folder, so
    // headers copied into it are found first.
    std::vector<std::string> argumentsFor (const std::string& projectFolder) const
    {
        return { "/opt/vemra/vemra",
                 "-std=c++17",
                 "-cc1",
                 "-xc++",
                 "-O0",
                 "-I" + projectFolder,
                 std::string ("-I") + VEMRA_TEST_SDK_INCLUDE,
                 "-fexceptions" };
    }

    /** A request at the end of the first line that ends with `marker`, in a copy of the
        file with `marker` appended to the line that holds `after`. */
    Toolchain::CompletionRequest requestAt (const std::string& path, const std::string& text, const std::string& marker)
    {
        // Finds the first line that ends with marker. The line number counts from 1 and the column
        // is one past the line's last character: "    parameters." has 15 characters and gives
        // column 16.
        Toolchain::CompletionRequest request;
        request.path = path;
        request.text = text;
        request.arguments = argumentsFor (std::filesystem::path (path).parent_path().string());
        std::istringstream lines (text);
        std::string line;
        for (unsigned number = 1; std::getline (lines, line); ++number)
            if (line.size() >= marker.size() && line.compare (line.size() - marker.size(), marker.size(), marker) == 0)
            {
                request.line = number;
                request.column = (unsigned) line.size() + 1;
                return request;
            }
        // When no line matches, the failure is recorded but the test goes on with a request whose
        // line and column keep CompletionRequest's defaults.
        ADD_FAILURE() << "no line ends with " << marker;
        return request;
    }

    // A result's name is the text of its first TypedText chunk, the part a user types; a result
    // without one gets an empty name.
    static std::string nameOf (const Toolchain::CompletionResult& result)
    {
        for (const auto& chunk : result.chunks)
            if (chunk.kind == CXCompletionChunk_TypedText)
                return chunk.text;
        return {};
    }

    // A multiset, so two results with the same name, priority and availability both count, and the
    // comparison with the reference also checks how many of each there are.
    static std::multiset<Completion> completionsOf (const Toolchain::CompletionAnswer& answer)
    {
        std::multiset<Completion> set;
        for (const auto& result : answer.results)
            set.emplace (nameOf (result), result.priority, result.availability);
        return set;
    }

    /** What c-index-test-14 reports at the request's spot, parsing as the unit does. */
    static std::multiset<Completion> referenceCompletions (const Toolchain::CompletionRequest& request,
                                                           const std::string& workingFolder)
    {
        // The spot is given as path:line:column, and the request's own arguments follow the path,
        // so the tool parses with the same flags as the unit.
        std::vector<std::string> command { "env", "CINDEXTEST_EDITING=1", "c-index-test-14",
                                           "-code-completion-at=" + request.path + ":" + std::to_string (request.line)
                                               + ":" + std::to_string (request.column),
                                           request.path };
        command.insert (command.end(), request.arguments.begin(), request.arguments.end());
        const auto run = TestSupport::runTool (command, workingFolder);
        EXPECT_EQ (run.exitCode, 0) << run.output;

        // Keeps only result lines: a kind and a colon first, a TypedText chunk whose text is
        // captured, the priority in parentheses at the end, and an optional availability note
        // after it. A line such as "CXXMethod:{ResultType void}{TypedText add} (35)" gives ("add",
        // 35, available). Any other line is skipped.
        static const std::regex line (
            R"(^\w+:.*\{TypedText ([^}]*)\}.* \((\d+)\)( \((deprecated|unavailable|inaccessible)\))?$)");
        std::multiset<Completion> set;
        std::istringstream lines (run.output);
        for (std::string text; std::getline (lines, text);)
        {
            std::smatch m;
            if (! std::regex_match (text, m, line))
                continue;
            // When the optional group is absent, it matches none of the three words, so the result
            // counts as available.
            const auto availability = m[4] == "deprecated" ? CXAvailability_Deprecated
                : m[4] == "unavailable"                    ? CXAvailability_NotAvailable
                : m[4] == "inaccessible"                   ? CXAvailability_NotAccessible
                                                           : CXAvailability_Available;
            set.emplace (m[1].str(), (unsigned) std::stoul (m[2].str()), (int) availability);
        }
        return set;
    }

    /** The source of `relative` below the SDK's src folder with `insertion` as a new line
        after the first line that contains `after`, written into the test's folder. */
    std::pair<std::string, std::string> sourceWith (const std::string& relative, const std::string& after,
                                                    const std::string& insertion)
    {
        const auto sdkSource = std::filesystem::path (VEMRA_TEST_SOURCE_DIR) / "sdk" / "src";
        auto text = readFile ((sdkSource / relative).string());
        // The insertion goes in as a line of its own after the end of the first line that contains
        // after.
        const auto at = text.find ('\n', text.find (after));
        text.insert (at + 1, insertion + "\n");

        const auto name = std::filesystem::path (relative).filename().string();
        // Copies every header next to the SDK source into the test folder with its folder
        // flattened. For "Physical/String.cpp", the headers of sdk/src/Physical sit beside the
        // edited String.cpp, so its quoted includes resolve there.
        for (const auto& entry : std::filesystem::directory_iterator ((sdkSource / relative).parent_path()))
            if (entry.path().extension() == ".h")
                folder.write (entry.path().filename().string(), readFile (entry.path().string()));
        // The edited text is both written to disk and returned, so the first request's text
        // matches the file.
        const auto path = folder.write (name, text);
        return { path.string(), text };
    }
};

TEST_F (CompletionUnitTest, MemberAndScopeCompletionsAgreeWithClangsOwnToolAtTheSameSpot)
{
    ASSERT_TRUE (library().isOpen()) << library().getError();
    const struct
    {
        const char* what;
        const char* file;
        const char* after;
        const char* insertion;
        const char* expectedName;
    } cases[] = {
        { "members in the template effect", "MyEffect.cpp", "const float gain", "    parameters.", "add" },
        { "a scope in a synth example", "Physical/String.cpp", "String::String()",
          "    MiniPlugin::Parameter::", "ROTARY" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The marker is the inserted line itself, so the request lands just after its trailing "."
        // or "::".
        const auto [path, text] = sourceWith (c.file, c.after, c.insertion);
        const auto request = requestAt (path, text, c.insertion);

        Toolchain::CompletionUnit unit (library());
        const auto answer = unit.complete (request);
        ASSERT_TRUE (answer.parsed);
        ASSERT_TRUE (answer.hasResults);
        EXPECT_EQ (answer.errors, "");

        const auto ours = completionsOf (answer);
        EXPECT_NE (std::find_if (ours.begin(), ours.end(), [&] (auto& r) { return std::get<0> (r) == c.expectedName; }),
                   ours.end());
        // Besides containing the expected name, the unit's results must equal the reference tool's
        // results exactly, with the tool run from the test folder.
        EXPECT_EQ (ours, referenceCompletions (request, folder.path().string()));
    }
}

TEST_F (CompletionUnitTest, ParsesOnceAndAnswersLaterRequestsFromTheEditorsTextAlone)
{
    auto [path, text] = sourceWith ("MyEffect.cpp", "const float gain", "    parameters.");
    Toolchain::CompletionUnit unit (library());
    ASSERT_TRUE (unit.complete (requestAt (path, text, "parameters.")).hasResults);
    EXPECT_EQ (unit.getParseCount(), 1);

    // Text the file on disk never held: a local of the editor's own.
    const std::string local = "    struct { int editorOnlyField; } local; local.";
    // The local goes into the request's text only. The file on disk still lacks it, so
    // editorOnlyField can come only from the editor's text.
    text.insert (text.find ("    parameters."), local + "\n");
    const auto answer = unit.complete (requestAt (path, text, "local."));
    EXPECT_EQ (unit.getParseCount(), 1) << "the unit is kept";
    std::set<std::string> names;
    for (const auto& result : answer.results)
        names.insert (nameOf (result));
    EXPECT_EQ (names.count ("editorOnlyField"), 1u);

    // An include line added: the preamble is rebuilt within the request.
    folder.write ("Extra.h", "#pragma once\nstruct ExtraThing { int extraField; };\n");
    text.insert (0, "#include \"Extra.h\"\n");
    // Inserted before the local's line, inside the same function body.
    text.insert (text.find (local), "    ExtraThing extra; extra.\n");
    const auto afterInclude = unit.complete (requestAt (path, text, "extra."));
    EXPECT_EQ (unit.getParseCount(), 1);
    names.clear();
    for (const auto& result : afterInclude.results)
        names.insert (nameOf (result));
    EXPECT_EQ (names.count ("extraField"), 1u);
}

TEST_F (CompletionUnitTest, ChangedArgumentsParseAgainAndAnUnparsableSourceAnswersNothing)
{
    auto [path, text] = sourceWith ("MyEffect.cpp", "const float gain", "    parameters.");
    Toolchain::CompletionUnit unit (library());
    auto request = requestAt (path, text, "parameters.");
    ASSERT_TRUE (unit.complete (request).parsed);
    // Replaces "-fexceptions", the last argument, so the arguments differ and the second parse is
    // counted.
    request.arguments.back() = "-fno-exceptions";
    ASSERT_TRUE (unit.complete (request).parsed);
    EXPECT_EQ (unit.getParseCount(), 2);

    // A second source makes two compiler jobs of one parse, which libclang refuses.
    request.arguments.push_back (folder.write ("Second.cpp", "int second;\n").string());
    // The refusal is printed to standard output, so it is captured and checked there.
    testing::internal::CaptureStdout();
    const auto refused = unit.complete (request);
    const auto printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE (refused.parsed);
    EXPECT_TRUE (refused.results.empty());
    EXPECT_NE (printed.find ("Unable to parse translation unit.\n"), std::string::npos) << printed;
}

TEST_F (CompletionUnitTest, AWorkingFolderArgumentLeavesTheProcesssOwnAsItWas)
{
    auto [path, text] = sourceWith ("MyEffect.cpp", "const float gain", "    parameters.");
    auto request = requestAt (path, text, "parameters.");
    // Index 5 lies after "-O0" and before the include folders.
    request.arguments.insert (request.arguments.begin() + 5, "-working-directory=" + folder.path().string());

    // Taken before the unit exists, so any change made while it works shows up in the comparison.
    const auto before = std::filesystem::current_path();
    Toolchain::CompletionUnit unit (library());
    ASSERT_TRUE (unit.complete (request).hasResults);
    EXPECT_EQ (std::filesystem::current_path(), before) << "libclang's driver moves it; the unit puts it back";
}

TEST_F (CompletionUnitTest, ErrorsOfTheRequestAreJoinedBySemicolons)
{
    // Two errors and a member access on the third line: "void f() { undeclared(); unknownType x; S
    // s; s." is 47 characters, so column 48 is just after "s.".
    const auto path = folder.write ("Broken.cpp",
                                    "struct S { int a; };\nint unused (int a) { return 0; }\n"
                                    "void f() { undeclared(); unknownType x; S s; s.\n");
    Toolchain::CompletionRequest request;
    request.path = path.string();
    request.text = readFile (request.path);
    request.line = 3;
    request.column = 48;
    request.arguments = argumentsFor (folder.path().string());

    Toolchain::CompletionUnit unit (library());
    const auto answer = unit.complete (request);
    ASSERT_TRUE (answer.parsed);
    // The errors come in source order, separated by "; ".
    EXPECT_EQ (answer.errors, "use of undeclared identifier 'undeclared'; unknown type name 'unknownType'")
        << "errors count; the unused parameter's warning does not";
}
} // namespace

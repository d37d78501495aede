// The library probe with real libraries built by clang++-14: what each kind of library
// answers, and a probe whose library never finishes loading is ended with what it started.
#include "platform/LibraryProbe.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace
{
using Platform::LibraryProbe;

class LibraryProbeTest : public ::testing::Test
{
protected:
    /** Builds source into <name>.so and opens it for reading; -1 when either fails. A
        library that may leave symbols unresolved is linked without the mini-plugin flags. */
    int build (const std::string& name, const std::string& source, std::vector<std::string> flags = {},
               bool leavesSymbolsUnresolved = false)
    {
        const auto file = folder.write (name + ".cpp", source);
        const auto output = folder.path() / (name + ".so");
        const auto built = leavesSymbolsUnresolved
            ? TestSupport::runTool (
                { TestSupport::clangxx(), "-shared", "-fPIC", file.string(), "-o", output.string() })
            : TestSupport::buildSound ({ { file }, {}, std::move (flags), output });
        EXPECT_EQ (built.exitCode, 0) << built.output;
        return ::open (output.c_str(), O_RDONLY | O_CLOEXEC);
    }

    TestSupport::TemporaryFolder folder { "library-probe" };
};
} // namespace

TEST_F (LibraryProbeTest, EachKindOfLibraryGetsItsOwnAnswer)
{
    struct Case
    {
        const char* name;
        std::string source;
        bool leavesSymbolsUnresolved;
        LibraryProbe::Outcome outcome;
        const char* detail;
    };

    const Case cases[] = {
        { "Plain", "extern \"C\" int plain() { return 1; }\n", false, LibraryProbe::Outcome::loaded, "" },
        { "Unresolved", "extern \"C\" int elsewhere();\nextern \"C\" int use() { return elsewhere(); }\n", true,
          LibraryProbe::Outcome::refusedByLoader, "" },
        { "Faulting", "static int fault() { volatile int* p = nullptr; return *p; }\nint value = fault();\n", false,
          LibraryProbe::Outcome::failedToLoad, "signal 11" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int descriptor = build (c.name, c.source, {}, c.leavesSymbolsUnresolved);
        ASSERT_GE (descriptor, 0);

        const auto result = LibraryProbe::run (descriptor);
        ::close (descriptor);

        EXPECT_EQ (result.outcome, c.outcome) << result.detail;
        EXPECT_NE (result.detail.find (c.detail), std::string::npos) << result.detail;
    }
}

TEST_F (LibraryProbeTest, ALibraryThatNeverFinishesLoadingIsEndedAtTheTimeLimitWithWhatItStarted)
{
    const auto marker = folder.path() / "child.pid";
    const int descriptor = build ("Endless",
                                  "#include <cstdio>\n#include <unistd.h>\n"
                                  "static int forever() {\n"
                                  "    if (::fork() == 0) { if (auto* f = std::fopen (MARKER, \"w\")) { std::fprintf "
                                  "(f, \"%d\", (int) ::getpid()); std::fclose (f); } }\n"
                                  "    for (;;) ::pause();\n"
                                  "}\n"
                                  "int value = forever();\n",
                                  { "-DMARKER=\"" + marker.string() + "\"" });
    ASSERT_GE (descriptor, 0);

    const auto start = std::chrono::steady_clock::now();
    const auto result = LibraryProbe::run (descriptor, 500);
    const auto took = std::chrono::steady_clock::now() - start;
    ::close (descriptor);

    EXPECT_EQ (result.outcome, LibraryProbe::Outcome::failedToLoad);
    EXPECT_EQ (result.detail, "loading it did not finish within 500 ms");
    EXPECT_LT (took, std::chrono::seconds (5));

    // The grandchild the library started was in the probe's process group, and is gone too.
    FILE* file = std::fopen (marker.c_str(), "r");
    ASSERT_NE (file, nullptr);
    int grandchild = 0;
    ASSERT_EQ (std::fscanf (file, "%d", &grandchild), 1);
    std::fclose (file);

    // Ended means gone, or a zombie waiting for whoever adopted it to collect it.
    const auto ended = [grandchild] {
        if (::kill (grandchild, 0) != 0)
            return true;
        std::ifstream stat ("/proc/" + std::to_string (grandchild) + "/stat");
        std::string pid, command, state;
        stat >> pid >> command >> state;
        return state == "Z";
    };

    bool gone = false;
    for (int i = 0; i < 100 && ! gone; ++i)
    {
        gone = ended();
        if (! gone)
            ::usleep (20000);
    }
    EXPECT_TRUE (gone) << "process " << grandchild << " still runs";
}

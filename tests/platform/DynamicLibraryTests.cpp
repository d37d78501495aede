// Loading libraries: private copies, so a library rebuilt at the same path really loads
// anew, and one line of explanation for every library that cannot be loaded.
#include "platform/DynamicLibrary.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "ForkedBody.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

namespace
{
using VersionExport = int (*)();

// Each test gets a fresh fixture, so every test builds into its own temporary folder. The
// libraries are compiled from source strings at run time, not taken from files on disk.
class DynamicLibraryTest : public ::testing::Test
{
protected:
    // Builds (or rebuilds, in place) a library whose export "version" answers the given number.
    std::filesystem::path buildVersion (int version, const std::string& fileName = "MyEffect.so")
    {
        // The source file name carries the version, so each build has a distinct source. The
        // output name stays fixed, so a second call with another version overwrites the same
        // library path in place.
        const auto source = folder.write (
            "version" + std::to_string (version) + ".cpp",
            "extern \"C\" __attribute__ ((visibility (\"default\"))) int version() { return " + std::to_string (version)
                + "; }\n");
        const auto output = folder.path() / "build" / fileName;
        std::filesystem::create_directories (output.parent_path());

        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function and this
        // one returns the path.
        const auto built = TestSupport::buildSound ({ { source }, {}, {}, output });
        EXPECT_EQ (built.exitCode, 0) << built.output;
        return output;
    }

    // Gives -1 when the export cannot be found. No library built here answers -1, so a missing
    // symbol can't pass for a version.
    static int versionOf (const Platform::DynamicLibrary& library)
    {
        const auto function = reinterpret_cast<VersionExport> (library.getFunction ("version"));
        return function != nullptr ? function() : -1;
    }

    // dladdr maps the export's address back to the file name the loader recorded, which shows
    // which file was really mapped. Gives an empty string when the lookup fails.
    static std::string loadedFileOf (const Platform::DynamicLibrary& library)
    {
        Dl_info info {};
        const auto function = library.getFunction ("version");
        return function != nullptr && ::dladdr (function, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname
                                                                                                   : "";
    }

    TestSupport::TemporaryFolder folder { "dynamic-library" };
};

TEST_F (DynamicLibraryTest, ALibraryRebuiltAtTheSamePathLoadsWithItsNewCode)
{
    const auto path = buildVersion (1);
    Platform::DynamicLibrary first;
    ASSERT_TRUE (first.open (path.string())) << first.getLastError();
    ASSERT_EQ (versionOf (first), 1);

    buildVersion (2);
    Platform::DynamicLibrary second;
    ASSERT_TRUE (second.open (path.string())) << second.getLastError();
    EXPECT_EQ (versionOf (second), 2);
    // The first object still answers 1 after the rebuild, because it runs the copy taken when it
    // was opened.
    EXPECT_EQ (versionOf (first), 1) << "the first copy stays as it was loaded";

    // Reopening the same object at the same path replaces its mapping with the rebuilt library, so
    // it now answers 2.
    ASSERT_TRUE (first.open (path.string()));
    EXPECT_EQ (versionOf (first), 2);
}

TEST_F (DynamicLibraryTest, TheCopyIsAnAnonymousFileSoNoTemporaryFolderIsNeeded)
{
    const auto path = buildVersion (1);

    // A temporary folder that does not exist (or is mounted noexec) stops no library.
    const char* savedTemporary = std::getenv ("TMPDIR");
    // getenv's pointer may not survive the setenv below, so the old value is copied first.
    const std::string saved = savedTemporary != nullptr ? savedTemporary : "";
    ::setenv ("TMPDIR", (folder.path() / "missing").c_str(), 1);

    Platform::DynamicLibrary library;
    const auto opened = library.open (path.string());

    // TMPDIR is put back before the ASSERT below. An ASSERT failure returns at once, and restoring
    // afterwards would leave later tests running with the broken folder.
    if (savedTemporary != nullptr)
        ::setenv ("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv ("TMPDIR");

    ASSERT_TRUE (opened) << library.getLastError();
    EXPECT_EQ (versionOf (library), 1);

    const std::filesystem::path loaded = loadedFileOf (library);
    // A path such as /proc/self/fd/7 means the loader mapped the library through a file
    // descriptor, not through a file in a temporary folder.
    EXPECT_EQ (loaded.parent_path(), "/proc/self/fd") << loaded;

    std::error_code error;
    // The error_code overload turns a failed read into an empty path, so the expectation fails
    // instead of the test throwing.
    const auto target = std::filesystem::read_symlink (loaded, error).string();
    // rfind with position 0 is a starts-with check. It only matches when the descriptor's target
    // begins with the memfd name.
    EXPECT_EQ (target.rfind ("/memfd:MyEffect.so", 0), 0u) << target;
}

TEST_F (DynamicLibraryTest, AFifoOrFolderNamedLikeALibraryIsRefusedWithoutWaiting)
{
    const auto fifo = folder.path() / "Fifo.so";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const auto directory = folder.path() / "Folder.so";
    std::filesystem::create_directories (directory);

    for (const auto& path : { fifo, directory })
    {
        SCOPED_TRACE (path.string());

        // In a child, so a hang shows as a failure rather than a test that never ends.
        const pid_t child = PlatformTests::startForked ([&] {
            ::alarm (10);
            Platform::DynamicLibrary library;
            ::testing::internal::CaptureStderr();
            const auto opened = library.open (path.string());
            const auto written = ::testing::internal::GetCapturedStderr();
            // The child succeeds only when the open fails and the one-line explanation reports the
            // path as not a regular file.
            return ! opened && written.find ("not a regular file") != std::string::npos ? 0 : 1;
        });

        EXPECT_EQ (PlatformTests::waitForForked (child), 0);
    }
}

TEST_F (DynamicLibraryTest, OpeningAnotherLibraryFreesTheFirstEvenWhenTheSecondFails)
{
    const auto path = buildVersion (1);
    Platform::DynamicLibrary library;
    ASSERT_TRUE (library.open (path.string()));
    // The export's address is kept so it can be checked after the failed open.
    const auto function = library.getFunction ("version");

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE (library.open ((folder.path() / "missing.so").string()));
    ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE (library.isOpen());
    EXPECT_EQ (library.getFunction ("version"), nullptr);
    Dl_info info {};
    // dladdr returns 0 when no loaded object covers the address. That shows the failed second open
    // still unmapped the first library.
    EXPECT_EQ (::dladdr (function, &info), 0) << "the first library is still mapped";
}

TEST_F (DynamicLibraryTest, ALibraryThatCannotBeLoadedWritesOneLineNamingItAndWhy)
{
    const auto notElf = folder.write ("notes.so", std::string (200, 'x')).string();
    const auto missing = (folder.path() / "missing.so").string();
    const auto unresolved = folder.write (
        "unresolved.cpp",
        "extern \"C\" int elsewhere();\n"
        "extern \"C\" __attribute__ ((visibility (\"default\"))) int use() { return elsewhere(); }\n");
    const auto unresolvedLibrary = (folder.path() / "unresolved.so").string();
    // The library is linked without any definition of elsewhere, so it builds but its symbol can't
    // be resolved when loaded.
    ASSERT_EQ (TestSupport::runTool (
                   { TestSupport::clangxx(), "-shared", "-fPIC", unresolved.string(), "-o", unresolvedLibrary })
                   .exitCode,
               0);

    struct Case
    {
        std::string name;
        std::string reason; // a part of the reason the line must give
    };
    const Case cases[] = {
        { "", "no library name given" },
        { missing, "No such file or directory" },
        { notElf, "invalid ELF header" },
        { unresolvedLibrary, "undefined symbol: elsewhere" },
        { "libvemra-nonexistent.so.9", "cannot open shared object file" },
    };

    for (const auto& failing : cases)
    {
        SCOPED_TRACE (failing.name);
        Platform::DynamicLibrary library;

        ::testing::internal::CaptureStderr();
        const auto opened = library.open (failing.name);
        const std::string written = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE (opened);

        // The line must start with the name exactly as the caller passed it, including an empty
        // name.
        EXPECT_EQ (written.rfind ("Error loading " + failing.name + ": ", 0), 0u) << written;
        EXPECT_NE (written.find (failing.reason), std::string::npos) << written;
        // The only newline being the final character means exactly one line was written.
        EXPECT_EQ (written.find ('\n'), written.size() - 1) << "exactly one line: " << written;
        EXPECT_EQ (written.find ("/proc/self/fd/"), std::string::npos)
            << "the private copy's name leaked into: " << written;
        EXPECT_NE (library.getLastError(), "");
        EXPECT_EQ (opened.error(), library.getLastError()) << "the failure and the getter tell the same";
    }
}

TEST_F (DynamicLibraryTest, ASystemLibraryIsFoundByItsBareName)
{
    Platform::DynamicLibrary library;
    // A bare name has no slash, so it is found through the loader's own search path.
    ASSERT_TRUE (library.open ("libm.so.6")) << library.getLastError();
    EXPECT_NE (library.getFunction ("cos"), nullptr);
    EXPECT_EQ (library.getFunction ("noSuchFunction"), nullptr);
}
} // namespace

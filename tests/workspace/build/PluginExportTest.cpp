// Exporting a project as a plug-in of its own: the real shell, a real clang-14 build and the
// identity record laid end to end in one file written whole (mode 0755); every refusal leaves
// the destination byte for byte as it was and names what is wrong.
#include "workspace/build/Builder.h"
#include "workspace/build/PluginExport.h"
#include "workspace/project/ProjectRecord.h"
#include "PluginIdentity.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "toolchain/Folders.h"
#include "toolchain/fixtures/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(VEMRA_EFFECT_SHELL) && defined(VEMRA_SYNTH_SHELL)

namespace
{
// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string, so a
// missing destination compares unequal to any kept content.
std::string readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Creates any missing parent folders and truncates, then returns the path so the call can
// initialise a variable or member in one expression.
std::filesystem::path writeBytes (const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories (path.parent_path());
    std::ofstream (path, std::ios::binary | std::ios::trunc).write (bytes.data(), (std::streamsize) bytes.size());
    return path;
}

juce::File fileOf (const std::filesystem::path& path) { return juce::File (path.string()); }

// Each test gets a fresh temporary folder holding a copy of the plain library as "build/Half
// Gain.so", which effectRequest uses as its build.
class PluginExportTest : public ::testing::Test
{
protected:
    // A real shared object built by clang++-14, once; exportsEntry adds a VSTPluginMain.
    static const std::string& library (bool exportsEntry)
    {
        // Shared by every test in the process, so each of the two libraries is compiled at most
        // once per run.
        static TestSupport::TemporaryFolder buildFolder { "plugin-export-builds" };
        static std::string built[2];
        // Slot 1 holds the library with VSTPluginMain, slot 0 the one without; an empty slot means
        // not built yet, so a failed build is tried again on the next call.
        auto& bytes = built[exportsEntry ? 1 : 0];
        if (bytes.empty())
        {
            // Both variants export gain; only the entry variant adds VSTPluginMain, which the
            // refusal test needs missing from a shell.
            const auto source = buildFolder.write (
                exportsEntry ? "entry.cpp" : "gain.cpp",
                std::string ("extern \"C\" __attribute__ ((visibility (\"default\"))) float gain (float x) "
                             "{ return 0.5f * x; }\n")
                    + (exportsEntry ? "extern \"C\" __attribute__ ((visibility (\"default\"))) void* VSTPluginMain "
                                      "(void*) { return nullptr; }\n"
                                    : ""));
            const auto output = buildFolder.path() / (exportsEntry ? "Entry.so" : "Gain.so");
            const auto result = TestSupport::buildSound ({ { source }, {}, {}, output });
            // EXPECT rather than ASSERT, because this function returns a reference and an ASSERT
            // cannot return from it; a failed build records the failure and leaves the slot empty.
            EXPECT_EQ (result.exitCode, 0) << result.output;
            bytes = readBytes (output);
        }
        return bytes;
    }

    // A valid effect export of the fixture's build through the real effect shell; each test
    // changes only the fields it is about.
    Code::PluginExport::Request effectRequest (const std::filesystem::path& destination) const
    {
        Code::PluginExport::Request request;
        request.kind = Code::PluginExport::Kind::effect;
        request.name = "Half Gain";
        request.build = fileOf (build);
        request.shell = fileOf (VEMRA_EFFECT_SHELL);
        request.destination = fileOf (destination);
        return request;
    }

    // Declared before build, so it is constructed first; build's initialiser calls folder.path().
    TestSupport::TemporaryFolder folder { "plugin-export" };
    const std::filesystem::path build = writeBytes (folder.path() / "build" / "Half Gain.so", library (false));
};

TEST_F (PluginExportTest, AnEffectOrSynthExportIsItsShellItsBuildAndItsRecordWrittenExecutable)
{
    for (const auto kind : { Code::PluginExport::Kind::effect, Code::PluginExport::Kind::synth })
    {
        const bool synth = kind == Code::PluginExport::Kind::synth;
        // The ".wav" extension is given on purpose: the export is expected at "Chosen Name.so",
        // with nothing written at the name as given.
        auto request = effectRequest (folder.path() / "out" / "Chosen Name.wav");
        // The request's destination folder is made here beforehand.
        std::filesystem::create_directories (folder.path() / "out");
        request.kind = kind;
        request.shell = fileOf (synth ? VEMRA_SYNTH_SHELL : VEMRA_EFFECT_SHELL);

        const auto outcome = Code::PluginExport::write (request);
        ASSERT_TRUE (outcome.written) << outcome.message;

        // The chosen name with the extension the system's plug-ins have.
        const auto written = folder.path() / "out" / "Chosen Name.so";
        EXPECT_FALSE (std::filesystem::exists (folder.path() / "out" / "Chosen Name.wav"));
        // The expected record is the identity struct's raw bytes, built the same way the shell
        // would read it.
        const auto record = synth ? VemraPluginIdentity::makeSynth ("Half Gain")
                                  : VemraPluginIdentity::makeEffect ("Half Gain");
        // Exact layout with no padding between the parts: shell bytes, then build bytes, then the
        // record.
        EXPECT_EQ (readBytes (written),
                   readBytes (synth ? VEMRA_SYNTH_SHELL : VEMRA_EFFECT_SHELL) + library (false)
                       + std::string (reinterpret_cast<const char*> (&record), sizeof (record)));

        VemraPluginIdentity::Footer readBack;
        ASSERT_TRUE (VemraPluginIdentity::read (written.c_str(), readBack));
        EXPECT_EQ (readBack.type, synth ? VemraPluginIdentity::synthType : VemraPluginIdentity::effectType);
        EXPECT_STREQ (readBack.name, "Half Gain");

        struct stat info = {};
        ASSERT_EQ (::stat (written.c_str(), &info), 0);
        // Masking with 07777 keeps the setuid, setgid and sticky bits, so any of them being set
        // also fails the check.
        EXPECT_EQ (info.st_mode & 07777, 0755u);

        // No staged file is left beside it.
        EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder.path() / "out"),
                                  std::filesystem::directory_iterator()),
                   1);
    }
}

TEST_F (PluginExportTest, EveryRefusalLeavesTheDestinationByteForByteAndSaysWhy)
{
    // An earlier export already sits at the destination; every refusal below must leave these
    // bytes untouched.
    const auto destination = writeBytes (folder.path() / "out" / "Half Gain.so", "an earlier export, kept");
    const auto before = readBytes (destination);
    // A plain file, used both as a shell that is not a library and as a parent "folder" that
    // cannot hold a file, for the unwritable case.
    const auto text = writeBytes (folder.path() / "shells" / "Text.so", "not a library\n");
    // A real library without VSTPluginMain.
    const auto noEntry = writeBytes (folder.path() / "shells" / "No Entry.so", library (false));
    // The real shell with two extra bytes after its ELF image.
    const auto padded = writeBytes (folder.path() / "shells" / "Padded.so", readBytes (VEMRA_EFFECT_SHELL) + "xx");
    // The first 5000 bytes of the library, a build cut short.
    const auto cutBuild = writeBytes (folder.path() / "build" / "Cut.so", library (false).substr (0, 5000));

    using Request = Code::PluginExport::Request;
    // Each case names itself for failure messages, applies one change to an otherwise valid
    // request, and gives a substring the refusal's message must contain.
    const struct
    {
        const char* what;
        std::function<void (Request&)> change;
        const char* said;
    } cases[] = {
        { "a live session", [] (Request& r) { r.panel.liveSession = true; }, "Disconnect" },
        { "an unfinished build", [] (Request& r) { r.panel.builderUnfinished = true; }, "Release mode" },
        { "debug mode", [] (Request& r) { r.panel.debugMode = true; }, "Release mode" },
        { "unsaved changes", [] (Request& r) { r.panel.unsavedChanges = true; }, "Save and Build" },
        { "a Sound that is not ready", [] (Request& r) { r.kind = Code::PluginExport::Kind::sound; r.panel.debugMode = true; },
          "Save and Build the Sound" },
        { "no build", [&] (Request& r) { r.build = fileOf (folder.path() / "build" / "Missing.so"); }, "No binary version" },
        { "a missing shell", [&] (Request& r) { r.shell = fileOf (folder.path() / "Effect Plugin.so"); }, "Effect Plugin.so" },
        { "a shell that is text", [&] (Request& r) { r.shell = fileOf (text); }, "Text.so" },
        { "a shell without VSTPluginMain", [&] (Request& r) { r.shell = fileOf (noEntry); }, "does not export VSTPluginMain" },
        { "a shell with bytes behind it", [&] (Request& r) { r.shell = fileOf (padded); }, "behind its ELF image" },
        { "a build cut short", [&] (Request& r) { r.build = fileOf (cutBuild); }, "Build the project again" },
        { "an unwritable place", [&] (Request& r) { r.destination = fileOf (text / "Half Gain.so"); }, "Failed to build" },
    };

    for (const auto& entry : cases)
    {
        // A fresh request for every case, so one case's change never carries into the next.
        auto request = effectRequest (destination);
        entry.change (request);
        const auto outcome = Code::PluginExport::write (request);
        EXPECT_FALSE (outcome.written) << entry.what;
        EXPECT_TRUE (outcome.message.contains (entry.said)) << entry.what << ": " << outcome.message;
        EXPECT_FALSE (outcome.title.isEmpty()) << entry.what;
        EXPECT_EQ (readBytes (destination), before) << entry.what;
    }

    // The shell or the build as destination: each stays as it was.
    for (const auto& madeFrom : { std::filesystem::path (build), padded.parent_path() / "Shell copy.so" })
    {
        // First pass: the build itself is the destination. Second pass: a copy of the effect shell
        // is made, then used as both shell and destination.
        if (madeFrom != build)
            std::filesystem::copy_file (VEMRA_EFFECT_SHELL, madeFrom);
        const auto kept = readBytes (madeFrom);
        auto request = effectRequest (madeFrom);
        if (madeFrom != build)
            request.shell = fileOf (madeFrom);
        const auto outcome = Code::PluginExport::write (request);
        EXPECT_FALSE (outcome.written) << madeFrom;
        EXPECT_TRUE (outcome.message.contains ("which it is made from")) << outcome.message;
        EXPECT_EQ (readBytes (madeFrom), kept);
    }
}

// Runs body in a child process (its limits and mounts stay there) and returns what it
// reported: empty when all held, "skip: ..." when the child could not set the scene up.
std::string reportFromChild (const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe (channel) != 0)
        return std::string ("pipe: ") + std::strerror (errno);
    // The child applies its limits and mounts to itself only, so the test process and later tests
    // are unaffected.
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close (channel[0]);
        // The report is written in a loop because a pipe write may take only part of it; a failing
        // write ends the loop.
        const auto report = body();
        for (std::size_t done = 0; done < report.size();)
        {
            const auto wrote = ::write (channel[1], report.data() + done, report.size() - done);
            if (wrote <= 0)
                break;
            done += (std::size_t) wrote;
        }
        ::_exit (0);
    }
    ::close (channel[1]);
    // The parent closed its write end above, so read returns 0 once the child exits; EINTR
    // retries, and any other error stops reading.
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = ::read (channel[0], buffer, sizeof (buffer))) != 0;)
        if (got > 0)
            report.append (buffer, (std::size_t) got);
        else if (errno != EINTR)
            break;
    ::close (channel[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    // A child killed by a signal or exiting nonzero adds its raw status, so an empty report means
    // both that the body found nothing wrong and that the child exited with 0.
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        report += "the child ended with status " + std::to_string (status);
    return report;
}

class PluginExportMidwayTest : public PluginExportTest
{
protected:
    // In a child whose writes stopMidway stops a few dozen kilobytes into the megabytes of an
    // export: what went wrong (empty when nothing did), or stopMidway's "skip: ..." reason.
    std::string exportStoppedMidway (const std::function<std::string()>& stopMidway) const
    {
        // The export's destination folder, and in the full-disk test also the mount point of the
        // small file system.
        const auto place = folder.path() / "small";
        std::filesystem::create_directories (place);
        return reportFromChild ([&]() -> std::string {
            // A non-empty reason from stopMidway is returned as the report and the export is not
            // attempted.
            if (auto refused = stopMidway(); ! refused.empty())
                return refused;
            const std::string before = "an earlier export, kept";
            const auto destination = writeBytes (place / "Half Gain.so", before);
            const auto outcome = Code::PluginExport::write (effectRequest (destination));

            std::string faults;
            if (outcome.written)
                faults += "the export was written; ";
            if (! outcome.message.contains ("Failed to build standalone plugin."))
                faults += "it said: " + outcome.message.toStdString() + "; ";
            if (readBytes (destination) != before)
                faults += "the destination changed; ";
            // One entry means only the destination remains; any staged file left behind raises the
            // count.
            const auto left = std::distance (std::filesystem::directory_iterator (place),
                                             std::filesystem::directory_iterator());
            if (left != 1)
                faults += std::to_string (left) + " files are left where one was; ";
            return faults;
        });
    }
};

TEST_F (PluginExportMidwayTest, AWriteStoppedByTheFileSizeLimitLeavesTheDestinationByteForByte)
{
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the child,
    // so the export sees an ordinary write error.
    EXPECT_EQ (exportStoppedMidway ([] {
                   ::signal (SIGXFSZ, SIG_IGN);
                   // 65536 bytes as both the soft and the hard limit.
                   const rlimit limit { 64 * 1024, 64 * 1024 };
                   return ::setrlimit (RLIMIT_FSIZE, &limit) == 0 ? std::string() : std::string ("setrlimit failed");
               }),
               "");
}

TEST_F (PluginExportMidwayTest, AWriteOntoAFullDiskLeavesTheDestinationByteForByte)
{
    const auto place = folder.path() / "small";
    // Making "/" recursively private stops the tmpfs mount from propagating back to the parent's
    // namespace through shared mounts.
    const auto report = exportStoppedMidway ([&] {
        // A mount namespace of the child's own: the small file system is seen by it alone.
        if (::unshare (CLONE_NEWNS) != 0 || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount ("tmpfs", place.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            return std::string ("skip: mounting a small tmpfs is not permitted here: ") + std::strerror (errno);
        return std::string();
    });
    // A "skip: " prefix means the scene could not be set up; substr (6) drops that prefix.
    if (report.rfind ("skip: ", 0) == 0)
        GTEST_SKIP() << report.substr (6);
    EXPECT_EQ (report, "");
}

TEST_F (PluginExportTest, ASoundIsExportedAsItsBuildAndOntoItsOwnBuildWithoutCopying)
{
    // A sound export takes no shell and no record: the expected file is the build's bytes alone.
    auto request = effectRequest (folder.path() / "out" / "Pad.so");
    std::filesystem::create_directories (folder.path() / "out");
    request.kind = Code::PluginExport::Kind::sound;
    request.shell = juce::File();
    ASSERT_TRUE (Code::PluginExport::write (request).written);
    EXPECT_EQ (readBytes (folder.path() / "out" / "Pad.so"), library (false));

    // A path that cannot be stat'ed yields inode 0.
    const auto inode = [] (const std::filesystem::path& path) {
        struct stat info = {};
        ::stat (path.c_str(), &info);
        return info.st_ino;
    };
    // The export onto the build itself must succeed yet keep the same inode, so the build is not
    // replaced by a new file.
    const auto before = inode (build);
    request.destination = fileOf (build);
    ASSERT_TRUE (Code::PluginExport::write (request).written);
    EXPECT_EQ (inode (build), before) << "the build itself is not replaced";
}

TEST_F (PluginExportTest, NoKindOfExportIsWrittenOverEitherShellOfTheProjectsFolder)
{
    TestSupport::TemporaryHome home;
    // The shells live in the "build" folder of the projects folder.
    const auto shells = std::filesystem::path (Toolchain::getProjectsFolder().getFullPathName().toStdString())
        / "build";
    writeBytes (shells / "Effect Plugin.so", readBytes (VEMRA_EFFECT_SHELL));
    writeBytes (shells / "Synth Plugin.so", readBytes (VEMRA_SYNTH_SHELL));
    // Reached by another path too: the same file is refused however it is named.
    std::filesystem::create_directory_symlink (shells, home.home() / "shells");

    // Three kinds against three destinations, nine refusals, including one destination reached
    // through a symlink to the same folder.
    for (const auto kind :
         { Code::PluginExport::Kind::effect, Code::PluginExport::Kind::synth, Code::PluginExport::Kind::sound })
        for (const auto& destination :
             { shells / "Effect Plugin.so", shells / "Synth Plugin.so", home.home() / "shells" / "Synth Plugin.so" })
        {
            SCOPED_TRACE (destination.string() + " as kind " + std::to_string ((int) kind));
            const auto kept = readBytes (destination);
            auto request = effectRequest (destination);
            request.kind = kind;
            // A sound export is given the effect shell here.
            request.shell = fileOf (kind == Code::PluginExport::Kind::synth ? VEMRA_SYNTH_SHELL : VEMRA_EFFECT_SHELL);

            const auto outcome = Code::PluginExport::write (request);
            EXPECT_FALSE (outcome.written);
            EXPECT_TRUE (outcome.message.contains ("plug-in shell")) << outcome.message;
            EXPECT_EQ (readBytes (destination), kept);
        }
}

TEST_F (PluginExportTest, TheBuildIsWhereTheBuilderPutsItAndTheShellMatchesTheKind)
{
    TestSupport::TemporaryHome home;
    const auto projects = Toolchain::getProjectsFolder().getChildFile ("build");

    // An instrument project is expected to export as a synth, through the synth shell, from a
    // build named after the project in the projects' build folder.
    Code::ProjectRecord synth (Code::ProjectRecord::instrument, "Bells");
    const auto synthRequest = Code::PluginExport::requestFor (synth, juce::File ("/x/Bells.so"), {});
    EXPECT_EQ (synthRequest.kind, Code::PluginExport::Kind::synth);
    EXPECT_EQ (synthRequest.shell, projects.getChildFile ("Synth Plugin.so"));
    EXPECT_EQ (synthRequest.build, projects.getChildFile ("Bells.so"));

    // A live session's copy builds beside its SDK folder, and its export takes it from there.
    Code::ProjectRecord live (0, "Echo");
    // For a live session with SDK at home/session/sdk, the build is expected at
    // home/session/build/standalone/Echo.so.
    const auto sdk = juce::File ((home.home() / "session" / "sdk").string());
    ASSERT_TRUE (sdk.createDirectory());
    live.sdkFolder = sdk;
    const auto liveRequest = Code::PluginExport::requestFor (live, juce::File ("/x/Echo.so"), {});
    EXPECT_EQ (liveRequest.kind, Code::PluginExport::Kind::effect);
    EXPECT_EQ (liveRequest.build, Code::Builder::buildFolderFor (live).getChildFile ("Echo.so"));
    EXPECT_EQ (liveRequest.build.getParentDirectory(), sdk.getSiblingFile ("build").getChildFile ("standalone"));
    EXPECT_EQ (liveRequest.shell, projects.getChildFile ("Effect Plugin.so"));
}
} // namespace

#endif

// The loader for other hosts (miniplugin.hpp) and the files around a load: the private
// copy it loads a sound from needs no usable temporary folder (it is a memory file, or a
// file in the temporary folder where memory files are refused), and a path that is no
// regular file (a FIFO, a folder, a device) is refused at once rather than waited for.
#include "FixtureBuilds.h"

#include "support/TemporaryFolder.h"

#include <miniplugin.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using MiniPlugin::Sound::Library;

std::filesystem::path sound() { return SdkTests::fixtureLibrary ({ "SoundExports", {}, {} }); }

/** Points TMPDIR somewhere else for as long as it lives. Build what needs a compiler
    before: the compiler writes its own temporary files there. */
class TemporaryFolderVariable
{
public:
    explicit TemporaryFolderVariable (const std::filesystem::path& folder)
    {
        if (const char* current = std::getenv ("TMPDIR"); current != nullptr)
            saved = current;

        ::setenv ("TMPDIR", folder.c_str(), 1);
    }

    ~TemporaryFolderVariable()
    {
        if (saved)
            ::setenv ("TMPDIR", saved->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

private:
    std::optional<std::string> saved;
};

/** "level <n>" from one block of a new instance of the sound at path, else why not. */
std::string loadAndRun (const std::filesystem::path& path)
{
    Library library;
    std::string error;
    if (! library.load (path, &error))
        return error;

    auto instance = library.create (44100.0f, &error);
    if (! instance)
        return error;

    float left[16] = {}, right[16] = {};
    float* outputs[] { left, right };
    if (instance.process (outputs, 16) != 0)
        return "process failed";

    return "level " + std::to_string (right[15]);
}

//==============================================================================
TEST (SoundLoaderFiles, LoadsAndRunsASoundWhenTheTemporaryFolderIsMountedNoexec)
{
    const auto path = sound();
    const TestSupport::TemporaryFolder folder ("vemra-noexec");
    const auto mountPoint = folder.path() / "noexec";
    std::filesystem::create_directories (mountPoint);

    if (::mount ("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOEXEC, "size=16m") != 0)
        GTEST_SKIP() << "cannot mount a noexec tmpfs here (" << std::strerror (errno)
                     << "); LoadsAndRunsASoundWhereverTheTemporaryFolderVariablePoints covers a temporary "
                        "folder that cannot be written";

    struct Unmount
    {
        ~Unmount() { ::umount2 (at.c_str(), MNT_DETACH); }
        std::filesystem::path at;
    } unmount { mountPoint };

    // The mount really stops code: a module copied into it cannot be loaded from there.
    const auto copied = mountPoint / "Copied.so";
    std::filesystem::copy_file (path, copied);
    void* fromMount = ::dlopen (copied.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ (fromMount, nullptr) << "the mount does not stop code, so this test proves nothing";
    if (fromMount != nullptr)
        ::dlclose (fromMount);

    const TemporaryFolderVariable variable (mountPoint);
    EXPECT_EQ (loadAndRun (path), "level 1.000000");
}

TEST (SoundLoaderFiles, LoadsAndRunsASoundWhereverTheTemporaryFolderVariablePoints)
{
    const auto path = sound();
    const TestSupport::TemporaryFolder folder ("vemra-tmpdir");

    // Nothing can be created in any of these, not even by root.
    const std::filesystem::path places[] = { folder.path() / "missing", folder.write ("file", "not a folder"),
                                             "/proc" };

    for (const auto& place : places)
    {
        SCOPED_TRACE ("TMPDIR=" + place.string());
        const TemporaryFolderVariable variable (place);
        EXPECT_EQ (loadAndRun (path), "level 1.000000");
    }
}

//==============================================================================
struct ChildOutcome
{
    int status = -1; // the child's exit code (0 once body returned), or 128 + the signal that ended it
    std::string said;
};

/** Runs body in a child process and returns what it said. An alarm ends the child if a load
    waits for a FIFO's writer or reads a device for ever, and a file size limit ends a copy
    that grows without end, so a regression fails rather than holding the suite. */
ChildOutcome runInChild (const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe2 (channel, O_CLOEXEC) != 0)
        return { -1, std::string ("pipe2: ") + std::strerror (errno) };

    std::fflush (nullptr);
    const pid_t child = ::fork();

    if (child == 0)
    {
        ::close (channel[0]);
        ::alarm (20);
        const rlimit fileSize { 64 << 20, 64 << 20 };
        ::setrlimit (RLIMIT_FSIZE, &fileSize);

        const std::string said = body();
        [[maybe_unused]] const auto written = ::write (channel[1], said.data(), said.size());
        ::_exit (0);
    }

    ::close (channel[1]);
    ChildOutcome outcome;

    if (child < 0)
    {
        ::close (channel[0]);
        outcome.said = std::string ("fork: ") + std::strerror (errno);
        return outcome;
    }

    char buffer[512];
    for (;;)
    {
        const auto got = ::read (channel[0], buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        outcome.said.append (buffer, (std::size_t) got);
    }
    ::close (channel[0]);

    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return outcome;

    outcome.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    return outcome;
}

/** Makes memfd_create fail with ENOSYS in this process from now on, as some sandboxes do;
    false when the system allows no such filter. */
bool refuseMemoryFiles()
{
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_memfd_create, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program { (unsigned short) std::size (filter), filter };

    return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST (SoundLoaderFiles, RefusesAPathThatIsNoRegularFileAtOnce)
{
    const TestSupport::TemporaryFolder folder ("vemra-not-regular");
    const auto fifo = folder.path() / "Fifo.so";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0) << std::strerror (errno);
    const auto directory = folder.path() / "Folder.so";
    std::filesystem::create_directories (directory);

    for (const std::filesystem::path& path : { fifo, directory, std::filesystem::path ("/dev/zero") })
    {
        SCOPED_TRACE (path.string());
        const auto outcome = runInChild ([&] { return loadAndRun (path); });

        EXPECT_EQ (outcome.status, 0) << 128 + SIGALRM << ": held until the alarm; " << 128 + SIGXFSZ
                                      << ": read until the size limit";
        EXPECT_EQ (outcome.said, path.string() + ": not a regular file");
    }
}

// Where memory files are refused, the copy goes to the temporary folder instead.
TEST (SoundLoaderFiles, CopiesToTheTemporaryFolderWhereMemoryFilesAreRefused)
{
    const auto path = sound();
    const TestSupport::TemporaryFolder folder ("vemra-no-memfd");
    const auto missing = folder.path() / "missing";

    struct Case
    {
        std::filesystem::path temporaryFolder;
        std::string outcome;
    };

    const Case cases[] = {
        { folder.path(), "level 1.000000" },
        { missing,
          path.string()
              + ": cannot make a private copy: memfd_create: Function not implemented; "
                "cannot create a file in "
              + missing.string() + ": No such file or directory" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("TMPDIR=" + c.temporaryFolder.string());
        const auto outcome = runInChild ([&]() -> std::string {
            if (! refuseMemoryFiles())
                return "no seccomp filter";

            const TemporaryFolderVariable variable (c.temporaryFolder);
            return loadAndRun (path);
        });

        if (outcome.said == "no seccomp filter")
            GTEST_SKIP() << "this system allows no seccomp filter to refuse memfd_create";

        EXPECT_EQ (outcome.status, 0);
        EXPECT_EQ (outcome.said, c.outcome);
    }

    EXPECT_TRUE (std::filesystem::is_empty (folder.path())) << "the copy is unlinked at once";
}
} // namespace

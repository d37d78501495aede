#include "platform/LibraryProbe.h"

#include "platform/AnonymousFile.h"
#include "platform/GroupSpawnAttributes.h"
#include "platform/SoundProbeFields.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" const char vemra_library_probe_start[];
extern "C" const char vemra_library_probe_end[];
extern char** environ;

namespace Platform
{
static_assert (LibraryProbe::soundEnd == SoundProbeFields::end, "a Sound answer ends with its end field");

namespace
{
// Descriptors the probe finds its library and its answer pipe on.
constexpr int libraryInProbe = 3, answerInProbe = 4;

// Copies are moved out of the way of the numbers they are given in the probe, so that no
// file action overwrites a descriptor a later one still needs.
constexpr int firstSafeDescriptor = 10;

class Descriptor
{
public:
    explicit Descriptor (int d = -1) noexcept : value (d) {}
    ~Descriptor() { reset(); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int get() const noexcept { return value; }
    void reset (int d = -1) noexcept
    {
        if (value >= 0)
            ::close (value);
        value = d;
    }

private:
    int value;
};

// The probe program as an executable anonymous file, written once per process.
struct ProbeProgram
{
    std::mutex lock;
    Descriptor fileDescriptor; // the program's executable anonymous file, once written
    std::string error;

    bool prepare (AnonymousFile::Where where)
    {
        AnonymousFile made;
        if (auto created = made.create ("vemra-library-probe", where); ! created)
        {
            error = created.error();
            return false;
        }

        const auto size = (std::size_t) (vemra_library_probe_end - vemra_library_probe_start);
        if (auto written = made.writeProgram (vemra_library_probe_start, size); ! written)
        {
            error = "the probe program: " + written.error();
            return false;
        }

        // Kept away from the numbers the probe's own descriptors take.
        const int moved = ::fcntl (made.getDescriptor(), F_DUPFD_CLOEXEC, firstSafeDescriptor);
        if (moved < 0)
        {
            error = std::string ("cannot keep the probe program: ") + std::strerror (errno);
            return false;
        }

        fileDescriptor.reset (moved);
        return true;
    }
};

ProbeProgram& probeProgram()
{
    static ProbeProgram program;
    return program;
}

std::string describeEnd (int status)
{
    if (WIFSIGNALED (status))
    {
        const int signalNumber = WTERMSIG (status);
        const char* name = ::strsignal (signalNumber);
        return "loading it ended the process with signal " + std::to_string (signalNumber)
            + (name != nullptr ? std::string (" (") + name + ")" : std::string());
    }

    if (WIFEXITED (status))
        return "loading it ended the process with exit code " + std::to_string (WEXITSTATUS (status));

    return "loading it ended the process";
}

// Starts the probe program with the library as descriptor 3 and the answer pipe as 4;
// returns its process id, or -1 with errno set.
pid_t spawnProbe (int program, int library, int answer, LibraryProbe::Mode mode)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, library, libraryInProbe);
    posix_spawn_file_actions_adddup2 (&actions, answer, answerInProbe);

    // Its own process group (a kill reaches what it starts), default dispositions for the
    // fault signals (not the host's handlers) and no blocked signals.
    const GroupSpawnAttributes attributes;

    const std::string path = "/proc/self/fd/" + std::to_string (program);
    char name[] = "vemra-library-probe";
    char sound[] = "sound";
    char* arguments[] = { name, mode == LibraryProbe::Mode::sound ? sound : nullptr, nullptr };

    pid_t child = -1;
    const int failure = ::posix_spawn (&child, path.c_str(), &actions, attributes.get(), arguments, environ);
    posix_spawn_file_actions_destroy (&actions);

    if (failure != 0)
    {
        errno = failure;
        return -1;
    }

    return child;
}

// The exit status of the child, or -1 when it is collected elsewhere (a host that lets
// the system reap its children).
int collect (pid_t child)
{
    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;

    return status;
}

// Reads the answer until it comes, the pipe ends or the deadline passes: the answer byte,
// 0 when the pipe ended without one, -1 at the deadline.
int readAnswer (int pipe, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline
                                                                                 - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return -1;

        pollfd waiting { pipe, POLLIN, 0 };
        const int ready = ::poll (&waiting, 1, (int) left.count());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;

        char answer = 0;
        const auto got = ::read (pipe, &answer, 1);
        if (got < 0 && errno == EINTR)
            continue;
        return got == 1 ? (unsigned char) answer : 0;
    }
}
enum class FieldsEnd
{
    complete, // the end field came
    cut,      // the pipe ended first, or the answer grew too long
    late      // the deadline passed
};

// Reads a Sound answer's fields as they come (the probe writes more than a pipe holds, so
// it is read while it is written) until the end field, the pipe's end or the deadline.
FieldsEnd readFields (int pipe, std::chrono::steady_clock::time_point deadline,
                      std::vector<LibraryProbe::Field>& fields)
{
    std::string pending;
    std::vector<char> buffer (1 << 16);
    std::size_t total = 0;

    for (;;)
    {
        // Every whole field in what came so far.
        std::size_t at = 0;
        while (pending.size() - at >= 5)
        {
            std::uint32_t length = 0;
            for (int i = 0; i < 4; ++i)
                length |= (std::uint32_t) (unsigned char) pending[at + 1 + (std::size_t) i] << (8 * i);
            if (pending.size() - at - 5 < length)
                break;

            fields.push_back ({ pending[at], pending.substr (at + 5, length) });
            at += 5 + length;
            if (fields.back().tag == LibraryProbe::soundEnd)
                return FieldsEnd::complete;
        }
        pending.erase (0, at);

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline
                                                                                 - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return FieldsEnd::late;

        pollfd waiting { pipe, POLLIN, 0 };
        const int ready = ::poll (&waiting, 1, (int) left.count());
        if (ready <= 0)
            continue;

        const auto got = ::read (pipe, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return FieldsEnd::cut;

        total += (std::size_t) got;
        if (total > LibraryProbe::maxAnswerBytes)
            return FieldsEnd::cut;
        pending.append (buffer.data(), (std::size_t) got);
    }
}

void describeStatus (int status, LibraryProbe::Result& result)
{
    if (status >= 0 && WIFSIGNALED (status))
        result.signalNumber = WTERMSIG (status);
    else if (status >= 0 && WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
}
} // namespace

LibraryProbe::Result LibraryProbe::run (int descriptor, int timeoutMs)
{
    return run (descriptor, Mode::load, timeoutMs);
}

LibraryProbe::Result LibraryProbe::run (int descriptor, Mode mode, int timeoutMs)
{
    Result result;
    auto& program = probeProgram();
    const std::lock_guard<std::mutex> hold (program.lock);

    Descriptor library (::fcntl (descriptor, F_DUPFD_CLOEXEC, firstSafeDescriptor));
    int pipeEnds[2];
    if (library.get() < 0 || ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
    {
        result.detail = std::string ("cannot prepare the probe: ") + std::strerror (errno);
        return result;
    }

    Descriptor answerRead (pipeEnds[0]);
    Descriptor answerWrite (::fcntl (pipeEnds[1], F_DUPFD_CLOEXEC, firstSafeDescriptor));
    ::close (pipeEnds[1]);

    // A system that will not run programs from memory gets the probe from the cache folder.
    pid_t child = -1;
    std::string startError;
    for (auto where : { AnonymousFile::inMemoryFirst, AnonymousFile::inCacheFolder })
    {
        if (program.fileDescriptor.get() < 0 && ! program.prepare (where))
        {
            startError = program.error;
            continue;
        }

        child = spawnProbe (program.fileDescriptor.get(), library.get(), answerWrite.get(), mode);
        if (child > 0)
            break;

        startError = std::string ("cannot start the probe: ") + std::strerror (errno);
        program.fileDescriptor.reset();
    }

    if (child <= 0)
    {
        result.detail = startError;
        return result;
    }

    answerWrite.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    if (mode == Mode::sound)
    {
        const auto end = readFields (answerRead.get(), deadline, result.fields);

        // Whatever the sound left running ends with the probe.
        if (end != FieldsEnd::complete)
        {
            ::kill (-child, SIGKILL);
            ::kill (child, SIGKILL);
        }

        const int status = collect (child);
        result.timedOut = end == FieldsEnd::late;
        if (end == FieldsEnd::complete)
        {
            result.outcome = Outcome::loaded;
            return result;
        }

        result.outcome = Outcome::failedToLoad;
        if (end == FieldsEnd::late)
            result.detail = "no answer within " + std::to_string (timeoutMs) + " ms";
        else
        {
            describeStatus (status, result);
            result.detail = status >= 0 ? describeEnd (status) : "loading it ended the process";
        }
        return result;
    }

    const int answer = readAnswer (answerRead.get(), deadline);

    if (answer == -1)
    {
        ::kill (-child, SIGKILL);
        ::kill (child, SIGKILL);
        collect (child);
        result.outcome = Outcome::failedToLoad;
        result.timedOut = true;
        result.detail = "loading it did not finish within " + std::to_string (timeoutMs) + " ms";
        return result;
    }

    const int status = collect (child);
    describeStatus (status, result);

    if (answer == 'L')
        result.outcome = Outcome::loaded;
    else if (answer == 'F')
        result.outcome = Outcome::refusedByLoader;
    else
    {
        result.outcome = Outcome::failedToLoad;
        result.detail = status >= 0 ? describeEnd (status) : "loading it ended the process";
    }

    return result;
}
} // namespace Platform

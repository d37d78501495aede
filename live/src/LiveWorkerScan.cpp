// The worker's look at the instances folder, every 30 loops: proxies that have gone are
// retired and their files deleted, new channel files opened, and the instances whose host
// still calls published as the live names.
#include "LiveWorker.h"

#include "LiveControlQueue.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using vemra::Tarpo;

// A host that called within this long is alive, whatever its process does.
constexpr std::uint32_t aliveMilliseconds = 5000;

bool beatIsRecent (std::uint32_t beat)
{
    return beat != 0 && (std::uint32_t) (Tarpo::tick() - beat) < aliveMilliseconds;
}

/** The process the channel file is named after: the decimal before the first "-"; 0 when
    the name has none. */
pid_t namedCreator (const std::string& name)
{
    const auto digits = name.substr (0, name.find ('-'));
    if (digits.empty() || digits.size() > 9
        || ! std::all_of (digits.begin(), digits.end(), [] (char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return (pid_t) std::stol (digits);
}

/** Whether the process the channel file is named after has certainly ended. A name without
    one, or a number below 1, names nobody who could be asked: such a creator counts as
    alive. */
bool namedCreatorHasEnded (const std::string& name)
{
    const auto pid = namedCreator (name);
    return pid >= 1 && ::kill (pid, 0) == -1 && errno == ESRCH;
}

/** The same, and also when the process has ended but its parent has not collected it yet
    (a zombie, which holds no file and no lock any more). */
bool namedCreatorHasEndedOrIsAZombie (const std::string& name)
{
    if (namedCreatorHasEnded (name))
        return true;
    const auto pid = namedCreator (name);
    if (pid < 1)
        return false;
    // "<pid> (<command>) <state> ...": the command may hold anything, the state follows its
    // last ")".
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    const std::string line ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    const auto end = line.rfind (") ");
    return end != std::string::npos && end + 2 < line.size() && (line[end + 2] == 'Z' || line[end + 2] == 'X');
}

/** Answers every block a worker had taken and never answered (one that was killed while it
    rendered) with silence: the proxy frees only blocks that come back, and once its turn
    came round to a block that never did, it would send nothing more. */
void answerAbandonedBlocks (Tarpo::Shared& shared)
{
    for (auto& block : shared.blocks)
    {
        if (block.state.load (std::memory_order_acquire) != Tarpo::stateProcessing)
            continue;
        const auto frames = std::min (__atomic_load_n (&block.frames, __ATOMIC_RELAXED), Tarpo::quantum);
        for (auto& channel : block.output)
            std::fill (channel, channel + frames, 0.0f);
        block.state.store (Tarpo::stateResponse, std::memory_order_release);
        Tarpo::Mapping::signal (block);
    }
}

/** Deletes a channel file that never got its magic once its creator has gone: a proxy
    killed while it made the file leaves one that no scan could ever open. Only a regular
    file of this user, directly in the instances folder, which itself must be the
    workspace's own folder, not a link to another place. */
void removeIfAbandoned (const std::filesystem::path& file, const std::filesystem::path& instances,
                        const std::filesystem::path& workspace)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const auto root = fs::canonical (workspace, error);
    if (error)
        return;
    const auto folder = fs::canonical (instances, error);
    if (error || folder != root / "instances")
        return;

    // Opened without following a link and without waiting on a FIFO's writer; the magic
    // read with pread, not mapped: a file of any size may be here.
    const int descriptor = ::open (file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status
    {};
    std::uint32_t magic = 0;
    const bool candidate = ::fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode)
        && status.st_uid == ::geteuid() && ::pread (descriptor, &magic, sizeof (magic), 0) >= 0 && magic == 0;

    // The creator holds a shared lock from just after it made the file, so an exclusive one
    // taken here says it has gone -- or has not locked it yet: the process the file is
    // named after must have ended too.
    if (candidate && ::flock (descriptor, LOCK_EX | LOCK_NB) == 0
        && namedCreatorHasEndedOrIsAZombie (file.filename().string()))
    {
        // The name must still lead to the file checked.
        struct stat now
        {};
        if (::lstat (file.c_str(), &now) == 0 && now.st_dev == status.st_dev && now.st_ino == status.st_ino)
            ::unlink (file.c_str());
    }
    ::close (descriptor);
}
} // namespace

void LiveWorker::retireDeadInstances()
{
    const auto folder = session.workspace.getChildFile ("instances");
    for (auto it = instances.begin(); it != instances.end();)
    {
        if (! isDead (**it))
        {
            ++it;
            continue;
        }

        const auto path = juce::File (juce::String::fromUTF8 ((*it)->channel.path.c_str()));
        {
            const std::lock_guard<std::mutex> lock (session.messagesLock);
            auto& open = session.openChannels;
            open.erase (std::remove (open.begin(), open.end(), (*it)->channel.data), open.end());
            // Edits queued for an instance that never serves again would only take room.
            session.controlQueue->dropInstance ((*it)->name);
        }
        it = instances.erase (it);

        if (path.getParentDirectory() == folder)
            path.deleteFile();
    }
}

bool LiveWorker::isDead (const LiveInstance& instance) const
{
    const auto beat = instance.shared().hostBeat.load (std::memory_order_acquire);
    // A path that cannot be checked (EACCES, EIO) is not taken for a missing file.
    std::error_code unknown;
    if (beat == 0 && ! std::filesystem::exists (instance.channel.path, unknown) && ! unknown)
        return true;
    if (beatIsRecent (beat))
        return false;

    // The proxy holds a shared lock on its file for as long as it has it open, and the
    // kernel drops it with the process: whoever can lock the file exclusively knows the
    // proxy has gone, whatever became of its process id since.
    if (::flock (instance.channel.file, LOCK_EX | LOCK_NB) == 0)
    {
        ::flock (instance.channel.file, LOCK_UN);
        return true;
    }
    if (errno == EWOULDBLOCK || errno == EINTR)
        return false;

    // The lock cannot answer (EBADF, ENOLCK): the process the file is named after must
    // then have ended, which a reused process id may hide, keeping the instance.
    return namedCreatorHasEnded (instance.name);
}

void LiveWorker::discoverInstances()
{
    // The error-code forms throughout: a folder that cannot be read (EACCES, EIO) ends this
    // scan, and the next one tries again.
    std::error_code error;
    const std::filesystem::path workspace (session.workspace.getFullPathName().toStdString());
    const auto folder = workspace / "instances";
    for (std::filesystem::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        const auto& entry = *it;
        const auto name = entry.path().filename().string();
        if (entry.path().extension() != ".tarpo"
            || std::any_of (instances.begin(), instances.end(),
                            [&] (const auto& known) { return known->name == name; }))
            continue;

        // One that cannot be opened or checked yet (its proxy may be making it) is tried
        // again at the next scan.
        auto instance = std::make_unique<LiveInstance> (name);
        if (! instance->channel.open (entry.path().string(), false))
        {
            removeIfAbandoned (entry.path(), folder, workspace);
            continue;
        }
        answerAbandonedBlocks (instance->shared());

        instance->module = current;
        {
            const std::lock_guard<std::mutex> lock (session.messagesLock);
            instance->shared().running.store (session.channelsMayRun() ? 1 : 0, std::memory_order_release);
            session.openChannels.push_back (instance->channel.data);
        }
        instances.push_back (std::move (instance));
    }
}

void LiveWorker::publishLiveNames()
{
    juce::StringArray names;
    for (const auto& instance : instances)
        if (beatIsRecent (instance->shared().hostBeat.load (std::memory_order_acquire)))
            names.add (juce::String::fromUTF8 (instance->name.c_str()));

    const std::lock_guard<std::mutex> lock (session.messagesLock);
    session.liveInstanceNames = names;
    if (! names.contains (session.selectedInstance))
    {
        const auto first = names.isEmpty() ? juce::String() : names[0];
        if (first != session.selectedInstance)
        {
            session.selectedInstance = first;
            ++session.changeCounter;
        }
    }
}

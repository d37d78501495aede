// The worker's look at the instances folder, every 30 loops: proxies that have gone are
// retired and their files deleted, new channel files opened, and the instances whose host
// still calls published as the live names.
#include "LiveWorker.h"

#include <algorithm>
#include <filesystem>
#include <sys/file.h>

namespace
{
using vemra::Tarpo;

// A host that called within this long is alive, whatever its process does.
constexpr std::uint32_t aliveMilliseconds = 5000;

bool beatIsRecent (std::uint32_t beat)
{
    return beat != 0 && (std::uint32_t) (Tarpo::tick() - beat) < aliveMilliseconds;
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
    if (::flock (instance.channel.file, LOCK_EX | LOCK_NB) != 0)
        return false;
    ::flock (instance.channel.file, LOCK_UN);
    return true;
}

void LiveWorker::discoverInstances()
{
    // The error-code forms throughout: a folder that cannot be read (EACCES, EIO) ends this
    // scan, and the next one tries again.
    std::error_code error;
    const std::filesystem::path folder (session.workspace.getChildFile ("instances").getFullPathName().toStdString());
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
            continue;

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

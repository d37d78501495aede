// Stands for another application (a game) that plays a Sound mini-plugin.
//
// Beside a live session: game-stand-in <sound.so> <stop file>. One instance is opened straight
// from the sound's path and plays on a thread of its own all along: were the file written in
// place, its pages would change or vanish under it (SIGBUS). Meanwhile the sound is loaded
// again every few milliseconds through the SDK's loader, each time from a private copy, and
// the levels of its first sample are counted. When the stop file exists it prints
// "level <value> <count>" per level, "failed <reason>" per failure, "first <blocks played>
// <level>" and "done".
//
// As a player: game-stand-in play <sound.so> <instances folder> <output file> <blocks>
// <frames> <rate> <paced|lockstep> [control:<block>:<index>:<value> | preset:<block>:<n> |
// wait:<block>:<file> | hold:<block>:<file>]...
// One instance loaded through the SDK's loader is called blocks times with frames frames of
// a ramp as input (left (p mod 4096) / 8192, right its negative, p the frame's position),
// either paced at the block's period or in lock-step: between calls it waits, bounded, until
// a read-only mapping of its own channel file (<pid>-*.tarpo in the instances folder) shows
// every request answered (and, before each call, a worker whose beat is fresh). The script's calls
// are made before the block they name. Before the block a wait or hold names, the game
// creates <file>.waiting and pauses until <file> exists: a wait keeps playing meanwhile (paced
// calls whose output is not written), so the proxy stays a live instance; a hold stops calling.
// The output file gets "channel <path>" (or "none"),
// then per block "block <n> <microseconds the call took>" and a line "<left> <right>" (hex
// floats) per frame, then "counters <underruns> <late> <latency> <generation> <mode>", then "done".
//
// As a bare proxy: game-stand-in channel <instances folder> <frames> <rate> opens a live
// channel of its own there (no sound loaded), prints "channel <path>" and calls it with a ramp
// paced at the block's period until it is killed. As a proxy killed while it made its file:
// game-stand-in unfinished <instances folder> makes "<pid>-0-0.tarpo" as the channel does,
// locked and allocated but never given its magic, prints "channel <path>" and waits until it
// is killed.
#include <miniplugin.hpp>
#include <vemra/tarpo.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::atomic<bool> stopping { false };
std::atomic<long> blocksPlayed { 0 };
std::atomic<float> firstLevel { -1.0f };

void playStraightFromThePath (const char* path)
{
    void* module = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::printf ("failed first %s\n", ::dlerror());
        return;
    }

    using Create = MiniPlugin::Handle (*) (float);
    using Process = std::int32_t (*) (MiniPlugin::Handle, float**, std::int32_t);
    auto create = reinterpret_cast<Create> (::dlsym (module, "soundCreate"));
    auto process = reinterpret_cast<Process> (::dlsym (module, "soundProcess"));
    if (create == nullptr || process == nullptr)
    {
        std::printf ("failed first exports\n");
        return;
    }

    auto* sound = create (48000.0f);
    std::vector<float> left (64), right (64);
    float* outputs[] = { left.data(), right.data() };
    while (! stopping)
    {
        process (sound, outputs, 64);
        firstLevel = left[0];
        ++blocksPlayed;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}

/** A read-only view of this process's own channel file, as another process sees it. */
class ChannelView
{
public:
    explicit ChannelView (const std::filesystem::path& folder)
    {
        const auto prefix = std::to_string (::getpid()) + "-";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator (folder, error))
        {
            const auto name = entry.path().filename().string();
            if (name.rfind (prefix, 0) != 0 || entry.path().extension() != ".tarpo")
                continue;
            const int file = ::open (entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (file < 0)
                continue;
            void* view = ::mmap (nullptr, vemra::Tarpo::fileBytes, PROT_READ, MAP_SHARED, file, 0);
            ::close (file);
            if (view != MAP_FAILED)
            {
                shared = static_cast<const vemra::Tarpo::Shared*> (view);
                path = entry.path().string();
            }
            return;
        }
    }

    ~ChannelView()
    {
        if (shared != nullptr)
            ::munmap (const_cast<vemra::Tarpo::Shared*> (shared), vemra::Tarpo::fileBytes);
    }

    bool running() const { return shared != nullptr && shared->running.load() != 0; }

    /** Whether the worker's last beat lies within half its lease: a worker that a loaded
        machine starved longer would find the proxy silent and its calls dropped. */
    bool beating() const
    {
        return running()
            && static_cast<std::int32_t> (vemra::Tarpo::tick() - shared->serverBeat.load())
            < static_cast<std::int32_t> (vemra::Tarpo::leaseMilliseconds / 2);
    }

    bool answered() const
    {
        if (shared == nullptr || shared->running.load() == 0)
            return true;
        for (const auto& block : shared->blocks)
            if (const auto state = block.state.load(); state == 1 || state == 2)
                return false;
        return true;
    }

    /** Waits until the condition holds, at most the ceiling. */
    template <class Condition>
    void waitUntil (Condition condition, std::chrono::milliseconds ceiling) const
    {
        const auto end = std::chrono::steady_clock::now() + ceiling;
        while (! condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    const vemra::Tarpo::Shared* shared = nullptr;
    std::string path = "none";
};

struct ScriptedCall
{
    long block;
    bool preset;
    int index;
    float value;
};

/** A pause before a block, until a file exists. */
struct Pause
{
    long block;
    bool playing; // wait: plays on meanwhile; hold: does not call
    std::string file;
};

std::vector<Pause> readPauses (int count, char** entries)
{
    std::vector<Pause> pauses;
    for (int i = 0; i < count; ++i)
    {
        long block = 0;
        int end = 0;
        const bool playing = std::strncmp (entries[i], "wait:", 5) == 0;
        if ((playing || std::strncmp (entries[i], "hold:", 5) == 0)
            && std::sscanf (entries[i] + 5, "%ld:%n", &block, &end) == 1 && end > 0)
            pauses.push_back ({ block, playing, entries[i] + 5 + end });
    }
    return pauses;
}

std::vector<ScriptedCall> readScript (int count, char** entries)
{
    std::vector<ScriptedCall> calls;
    for (int i = 0; i < count; ++i)
    {
        ScriptedCall call {};
        if (std::sscanf (entries[i], "control:%ld:%d:%f", &call.block, &call.index, &call.value) == 3)
            calls.push_back (call);
        else if (std::sscanf (entries[i], "preset:%ld:%d", &call.block, &call.index) == 2)
            calls.push_back ({ call.block, true, call.index, 0.0f });
    }
    return calls;
}

int play (int argc, char** argv)
{
    if (argc < 9)
        return 2;

    const std::filesystem::path sound (argv[2]), instances (argv[3]);
    std::FILE* output = std::fopen (argv[4], "w");
    const long blocks = std::atol (argv[5]);
    const int frames = std::atoi (argv[6]);
    const float rate = static_cast<float> (std::atof (argv[7]));
    const bool lockStep = std::strcmp (argv[8], "lockstep") == 0;
    const auto script = readScript (argc - 9, argv + 9);
    const auto pauses = readPauses (argc - 9, argv + 9);
    if (output == nullptr || frames <= 0 || rate <= 0.0f)
        return 2;

    MiniPlugin::Sound::Library library;
    std::string error;
    if (! library.load (sound, &error))
    {
        std::printf ("failed %s\n", error.c_str());
        return 1;
    }
    auto instance = library.create (rate, &error);
    if (! instance)
    {
        std::printf ("failed %s\n", error.c_str());
        return 1;
    }

    const ChannelView channel (instances);
    std::fprintf (output, "channel %s\n", channel.path.c_str());
    if (lockStep)
        channel.waitUntil ([&] { return channel.running(); }, std::chrono::seconds (30));

    std::vector<float> inLeft (static_cast<std::size_t> (frames)), inRight (inLeft.size()), outLeft (inLeft.size()),
        outRight (inLeft.size());
    const float* inputs[] = { inLeft.data(), inRight.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    const auto period = std::chrono::duration<double> (frames / static_cast<double> (rate));
    const auto start = std::chrono::steady_clock::now();
    long position = 0;

    for (long block = 0; block < blocks; ++block)
    {
        for (const auto& pause : pauses)
        {
            if (pause.block != block)
                continue;
            std::fclose (std::fopen ((pause.file + ".waiting").c_str(), "w"));
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes (10);
            while (! std::filesystem::exists (pause.file) && std::chrono::steady_clock::now() < until)
            {
                if (pause.playing)
                {
                    // The input is of no interest here: the paused block's output is not kept.
                    if (instance.acceptsInput())
                        instance.processWithInput (inputs, outputs, frames);
                    else
                        instance.process (outputs, frames);
                }
                std::this_thread::sleep_for (period);
            }
        }

        if (lockStep)
            channel.waitUntil ([&] { return channel.beating(); }, std::chrono::seconds (10));

        for (const auto& call : script)
            if (call.block == block)
                call.preset ? instance.setPreset (call.index) : instance.setControl (call.index, call.value);

        for (int i = 0; i < frames; ++i)
        {
            inLeft[static_cast<std::size_t> (i)] = static_cast<float> ((position + i) % 4096) / 8192.0f;
            inRight[static_cast<std::size_t> (i)] = -inLeft[static_cast<std::size_t> (i)];
        }

        const auto before = std::chrono::steady_clock::now();
        if (instance.acceptsInput())
            instance.processWithInput (inputs, outputs, frames);
        else
            instance.process (outputs, frames);
        const auto took = std::chrono::steady_clock::now() - before;

        std::fprintf (output, "block %ld %lld\n", block,
                      static_cast<long long> (std::chrono::duration_cast<std::chrono::microseconds> (took).count()));
        for (std::size_t i = 0; i < outLeft.size(); ++i)
            std::fprintf (output, "%a %a\n", static_cast<double> (outLeft[i]), static_cast<double> (outRight[i]));
        position += frames;

        if (lockStep)
            channel.waitUntil ([&] { return channel.answered(); }, std::chrono::seconds (10));
        else
            std::this_thread::sleep_until (start + period * static_cast<double> (block + 1));
    }

    if (channel.shared != nullptr)
        std::fprintf (output, "counters %u %u %u %u %u\n", channel.shared->underruns.load(),
                      channel.shared->late.load(), channel.shared->latency.load(), channel.shared->generation.load(),
                      channel.shared->mode);
    std::fprintf (output, "done\n");
    std::fclose (output);
    std::printf ("done\n");
    return 0;
}
/** A proxy without controls: the channel copies no meters back. */
struct NoControls
{
    struct Entry
    {
        int type = 0;
        float value = 0.0f;
        operator float() const { return value; }
    };
    int count = 0;
    Entry entry;
    Entry& operator[] (std::uint32_t) { return entry; }
    const Entry& operator[] (std::uint32_t) const { return entry; }
};

int playChannel (int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const int frames = std::atoi (argv[3]);
    const float rate = static_cast<float> (std::atof (argv[4]));
    if (frames <= 0 || frames > static_cast<int> (vemra::Tarpo::quantum) || rate <= 0.0f)
        return 2;

    vemra::Tarpo proxy { std::string (argv[2]) };
    std::printf ("channel %s\n", proxy.file().empty() ? "none" : proxy.file().c_str());
    if (proxy.file().empty())
        return 1;

    std::vector<float> left (static_cast<std::size_t> (frames)), right (left.size());
    NoControls controls;
    const auto period = std::chrono::duration<double> (frames / static_cast<double> (rate));
    const auto start = std::chrono::steady_clock::now();
    for (long block = 0;; ++block)
    {
        for (int i = 0; i < frames; ++i)
            left[static_cast<std::size_t> (i)] = right[static_cast<std::size_t> (i)] = static_cast<float> (
                                                                                           (block * frames + i) % 4096)
                / 8192.0f;
        proxy.process (left.data(), right.data(), frames, rate, controls);
        std::this_thread::sleep_until (start + period * static_cast<double> (block + 1));
    }
}

int makeUnfinishedChannel (int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const auto path = std::string (argv[2]) + "/" + std::to_string (::getpid()) + "-0-0.tarpo";
    const int file = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0 || ::flock (file, LOCK_SH) != 0 || ::posix_fallocate (file, 0, vemra::Tarpo::fileBytes) != 0)
    {
        std::printf ("channel none\n");
        return 1;
    }
    std::printf ("channel %s\n", path.c_str());
    for (;;)
        ::pause();
}
} // namespace

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    if (argc >= 2 && std::strcmp (argv[1], "play") == 0)
        return play (argc, argv);
    if (argc >= 2 && std::strcmp (argv[1], "channel") == 0)
        return playChannel (argc, argv);
    if (argc >= 2 && std::strcmp (argv[1], "unfinished") == 0)
        return makeUnfinishedChannel (argc, argv);

    if (argc != 3)
        return 2;

    std::thread first (playStraightFromThePath, argv[1]);
    // Counted, and printed at the end: a line per load would fill the pipe of a test that
    // reads only once the game ends, and the game would stop loading while it waits.
    std::map<std::string, long> levels;
    std::vector<std::string> failures;

    while (! std::filesystem::exists (argv[2]))
    {
        MiniPlugin::Sound::Library library;
        std::string error;
        if (! library.load (argv[1], &error))
            failures.push_back (error);
        else if (auto instance = library.create (48000.0f, &error); ! instance)
            failures.push_back (error);
        else
        {
            std::vector<float> left (64), right (64);
            float* outputs[] = { left.data(), right.data() };
            instance.process (outputs, 64);
            char level[32];
            std::snprintf (level, sizeof (level), "%g", left[0]);
            ++levels[level];
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }

    stopping = true;
    first.join();
    for (const auto& [level, count] : levels)
        std::printf ("level %s %ld\n", level.c_str(), count);
    for (const auto& failure : failures)
        std::printf ("failed %s\n", failure.c_str());
    std::printf ("first %ld %g\ndone\n", blocksPlayed.load(), firstLevel.load());
    return 0;
}

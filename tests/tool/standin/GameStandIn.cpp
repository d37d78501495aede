// Stands for another application (a game) that plays a Sound mini-plugin while a live
// session replaces it. One instance is opened straight from the sound's path and plays on a
// thread of its own all along: were the file written in place, its pages would change or
// vanish under it (SIGBUS). Meanwhile the sound is loaded again every few milliseconds
// through the SDK's loader, each time from a private copy, and the level of its first
// sample is printed: "level <value>", or "failed <reason>".
// Usage: game-stand-in <sound.so> <stop file>; runs until the stop file exists, then prints
// "first <blocks played> <level>" and "done".
#include <miniplugin.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <map>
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
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    std::setvbuf (stdout, nullptr, _IOLBF, 0);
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

/*
 * Creates the sixteen empty wave files in the user's private temporary folder for the lifetime of
 * the object, and removes only those it created.
 */
#include "hosts/SynthWaveFiles.h"

#include "platform/Log.h"
#include "platform/PrivateTemporaryFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Engine
{
std::string SynthWaveFiles::pathOf (const std::string& folder, int i)
{
    char name[32];
    // For i = 3 this gives "Sound03.wav"; %02d keeps two digits across 0 to 15.
    std::snprintf (name, sizeof (name), "Sound%02d.wav", i);
    return folder + "/" + name;
}

SynthWaveFiles::SynthWaveFiles()
{
    auto found = Platform::privateTemporaryFolder();
    // Without a folder nothing is written and written stays all false, so the destructor removes
    // nothing.
    if (! found)
    {
        Platform::Log::out ("Could not write the synth's wave files: " + found.error() + "\n");
        return;
    }

    folder = found.value();
    for (int i = 0; i < count; ++i)
    {
        // Empty, as a mini-plugin without that wave resource has it; a link in its place is
        // refused rather than followed.
        const auto path = pathOf (folder, i);
        // O_TRUNC empties a file left from earlier, and mode 0600 keeps a new file to the user.
        const int file = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0)
        {
            Platform::Log::out ("Could not write " + path + ": " + std::strerror (errno) + "\n");
            continue;
        }

        ::close (file);
        // Only files opened here are marked, so the destructor never unlinks a file it failed to
        // create.
        written[i] = true;
    }
}

SynthWaveFiles::~SynthWaveFiles()
{
    for (int i = 0; i < count; ++i)
        if (written[i])
            ::unlink (pathOf (folder, i).c_str());
}
} // namespace Engine

#include "editor/RecordingFiles.h"

#include "platform/FileReplacement.h"
#include "platform/NumberedFile.h"
#include "platform/PrivateTemporaryFolder.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace Ui::RecordingFiles
{
Platform::Result<juce::File> claim (const juce::String& stem)
{
    const auto folder = Platform::privateTemporaryFolder();
    if (! folder)
        return folder.failure();

    const auto made = Platform::createNumberedFile (folder.value(), stem.toStdString(), ".wav");
    if (! made)
        return made.failure();
    return juce::File (made.value());
}

namespace
{
Platform::Failure failed (const std::string& what, const juce::File& file, int error)
{
    return { "Could not " + what + " " + file.getFullPathName().toStdString() + ": " + std::strerror (error), error };
}

/** Closes the descriptor when the copy ends, however it ends. */
struct Descriptor
{
    ~Descriptor() { ::close (value); }
    int value;
};
} // namespace

Platform::Result<void> save (const juce::File& recording, const juce::File& target)
{
    const auto opened = Platform::openRegularFile (recording.getFullPathName().toStdString());
    if (! opened)
        return Platform::Failure { "Could not read the recording: " + opened.error(), opened.errorNumber() };
    const Descriptor source { opened.value() };

    // The staging file's name only: the replacement creates it, and removes it unless the
    // copy is renamed over the target.
    const juce::TemporaryFile staging (target, juce::TemporaryFile::useHiddenFile);
    Platform::FileReplacement replacement (staging.getFile().getFullPathName().toStdString(),
                                           target.getFullPathName().toStdString());
    if (! replacement.isOpen())
        return failed ("create", staging.getFile(), replacement.getError());

    std::vector<char> bytes (1 << 16);
    for (;;)
    {
        const auto count = ::read (source.value, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return failed ("read", recording, errno);
        if (count == 0)
            break;
        if (! replacement.write (bytes.data(), (size_t) count))
            return failed ("write", staging.getFile(), replacement.getError());
    }

    if (! replacement.flush())
        return failed ("write", staging.getFile(), replacement.getError());

    // Renamed into place, the copy is saved even when its folder could not be forced to disk.
    if (! replacement.commit() && ! replacement.isCommitted())
        return failed ("replace", target, replacement.getError());
    return {};
}
} // namespace Ui::RecordingFiles

// Replaces a file so that readers, and the file system after a crash or power cut, see
// either the old content or the whole new content, never a mixture: the bytes go to a
// hidden staging file in the target's folder, are flushed to disk, and the staging file is
// then renamed over the target (Platform::FileReplacement), with the tool's staging names
// and error texts.
#pragma once

#include "platform/FileReplacement.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace Tarpo
{
class AtomicFileWriter
{
public:
    /** Creates the staging file beside the target: a dot, the target's name without
        extension, "_temp", 8 random hexadecimal digits and the target's extension. A target
        that is a symbolic link is not replaced: the file it points to is, and the staging
        file lies beside that one. The staging file takes the mode (and, where the system
        allows, the owner) of the file it will replace. Raises "Could not stage journal: "
        and the target's full path when it cannot be created. */
    explicit AtomicFileWriter (const juce::File& target);

    /** Removes the staging file unless commit() has moved it into place. */
    ~AtomicFileWriter();

    AtomicFileWriter (const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator= (const AtomicFileWriter&) = delete;

    /** Appends bytes to the staging file; raises "Could not write journal: " and the target's
        full path. */
    void write (const void* data, size_t size);

    /** Forces the written bytes to disk; raises "Could not flush journal: " and the target's
        full path. */
    void flush();

    /** Closes the staging file, renames it over the target and flushes the folder entry;
        raises "Could not save " and the target's full path. Call flush() first. */
    void commit();

    const juce::File& getStagingFile() const noexcept { return staging; }

private:
    juce::File requested, target, staging;
    std::unique_ptr<Platform::FileReplacement> replacement;
};
} // namespace Tarpo

// Replaces a file so that readers, and the file system after a crash or power cut, see
// either the old content or the whole new content, never a mixture (Platform's
// FileReplacement), with the tool's staging names and its errors raised as ToolError.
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
        extension, "_temp", 8 random hexadecimal digits and the target's extension.
        Raises "Could not stage journal" when it cannot be created. */
    explicit AtomicFileWriter (const juce::File& target);

    /** Removes the staging file unless commit() has moved it into place. */
    ~AtomicFileWriter();

    AtomicFileWriter (const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator= (const AtomicFileWriter&) = delete;

    /** Appends bytes to the staging file; raises "Could not write journal". */
    void write (const void* data, size_t size);

    /** Forces the written bytes to disk; raises "Could not flush journal". */
    void flush();

    /** Closes the staging file, renames it over the target and flushes the folder entry;
        raises "Could not save " and the target's full path. Call flush() first. */
    void commit();

    const juce::File& getStagingFile() const noexcept { return staging; }

private:
    juce::File target, staging;
    std::unique_ptr<Platform::FileReplacement> replacement;
};
} // namespace Tarpo

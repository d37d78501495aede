// The tool's staging names and errors over Platform::FileReplacement.
#include "tool/files/AtomicFileWriter.h"

#include "tool/files/RandomName.h"
#include "files/ToolError.h"

#include <cerrno>

namespace Tarpo
{
namespace
{
constexpr int maximumNameAttempts = 8;
constexpr int maximumLinkHops = 40; // as the kernel allows when it resolves a path

// Where the bytes belong: a link is replaced by nothing, the file it points to (through any
// chain of links, existing or not yet) receives the new content.
juce::File fileBehindLinks (const juce::File& file)
{
    auto current = file;

    for (int hop = 0; hop < maximumLinkHops && current.isSymbolicLink(); ++hop)
    {
        const auto destination = current.getNativeLinkedTarget();

        if (destination.isEmpty())
            break;

        current = current.getParentDirectory().getChildFile (destination);
    }

    return current;
}

std::filesystem::path pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }
} // namespace

AtomicFileWriter::AtomicFileWriter (const juce::File& targetFile)
    : requested (targetFile), target (fileBehindLinks (targetFile))
{
    const auto folder = target.getParentDirectory();

    for (int attempt = 0; attempt < maximumNameAttempts; ++attempt)
    {
        staging = folder.getChildFile ("." + target.getFileNameWithoutExtension() + "_temp" + randomHexDigits (8)
                                       + target.getFileExtension());
        replacement = std::make_unique<Platform::FileReplacement> (pathOf (staging), pathOf (target));

        if (replacement->isOpen() || replacement->getError() != EEXIST)
            break;
    }

    if (! replacement->isOpen())
    {
        replacement.reset();
        staging = juce::File();
        fail ("Could not stage journal: " + requested.getFullPathName());
    }
}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::write (const void* data, size_t size)
{
    jassert (replacement != nullptr); // write only to a writer whose opening succeeded

    if (! replacement->write (data, size))
        fail ("Could not write journal: " + requested.getFullPathName());
}

void AtomicFileWriter::flush()
{
    jassert (replacement != nullptr); // flush only a writer whose opening succeeded

    if (! replacement->flush())
        fail ("Could not flush journal: " + requested.getFullPathName());
}

void AtomicFileWriter::commit()
{
    jassert (replacement != nullptr && ! replacement->isCommitted()); // commit an opened writer once

    if (! replacement->commit())
        fail ("Could not save " + requested.getFullPathName());
}
} // namespace Tarpo

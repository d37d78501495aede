// The tool's staging names and errors over Platform::FileReplacement.
#include "tool/AtomicFileWriter.h"

#include "tool/RandomName.h"
#include "tool/ToolError.h"

#include <cerrno>

namespace Tarpo
{
namespace
{
constexpr int maximumNameAttempts = 8;

std::filesystem::path pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }
} // namespace

AtomicFileWriter::AtomicFileWriter (const juce::File& targetFile) : target (targetFile)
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
        fail ("Could not stage journal");
    }
}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::write (const void* data, size_t size)
{
    jassert (replacement != nullptr);

    if (! replacement->write (data, size))
        fail ("Could not write journal");
}

void AtomicFileWriter::flush()
{
    jassert (replacement != nullptr);

    if (! replacement->flush())
        fail ("Could not flush journal");
}

void AtomicFileWriter::commit()
{
    jassert (replacement != nullptr && ! replacement->isCommitted());

    if (! replacement->commit())
        fail ("Could not save " + target.getFullPathName());
}
} // namespace Tarpo

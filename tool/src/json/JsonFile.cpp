// Saving and reading the tool's JSON files.
#include "tool/json/JsonFile.h"

#include "tool/files/AtomicFileWriter.h"
#include "tool/files/FileHelpers.h"
#include "tool/json/JsonReader.h"
#include "tool/json/SortedJson.h"
#include "files/ToolError.h"
#include "platform/RegularFile.h"

namespace Tarpo
{
void saveJsonAtomically (const juce::File& file, const juce::var& value)
{
    // The text is made before anything touches the disk, so a value that cannot be written
    // leaves no staging file behind.
    const auto text = toSortedJson (value);

    AtomicFileWriter writer (file);
    writer.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    writer.flush();
    writer.commit();
}

juce::var readJsonFile (const juce::File& file)
{
    // A FIFO under the file's name is refused rather than waited for.
    std::string bytes, error;
    Platform::readRegularFile (file.getFullPathName().toStdString(), bytes, (size_t) maximumBinarySize, error);

    juce::String reason;
    const auto value = parseJson (std::string_view (bytes.data(), bytes.size()), &reason);

    if (! value.has_value() || value->getDynamicObject() == nullptr)
        fail ("Invalid JSON: " + file.getFullPathName() + (reason.isEmpty() ? "" : ": " + reason));

    return *value;
}
} // namespace Tarpo

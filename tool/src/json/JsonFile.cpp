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
    const auto bytes = Platform::readRegularFile (file.getFullPathName().toStdString(), (size_t) maximumBinarySize);

    juce::String reason;
    const auto value = parseJson (bytes ? std::string_view (bytes.value()) : std::string_view(), &reason);

    if (! value.has_value() || value->getDynamicObject() == nullptr)
        fail ("Invalid JSON: " + file.getFullPathName() + (reason.isEmpty() ? "" : ": " + reason));

    return *value;
}
} // namespace Tarpo

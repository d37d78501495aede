// Reading and creating the project identity.
#include "project/ProjectIdentity.h"

#include "tool/files/AtomicFileWriter.h"
#include "tool/files/RandomName.h"
#include "tool/json/JsonFile.h"
#include "files/ToolError.h"
#include "platform/RegularFile.h"

#include <stdexcept>
#include <string_view>

namespace Tarpo
{
namespace
{
// Far above the 33 bytes the file holds; a larger file cannot hold an id.
constexpr juce::int64 maximumIdentityFileSize = 4096;

[[noreturn]] void failInvalidIdentity() { fail ("Invalid project identity"); }

// The file's text without surrounding white space; empty when there is no file. The bytes
// are checked before juce::String sees them, since an id is ASCII.
juce::String readIdentityFile (const juce::File& file)
{
    if (! file.exists())
        return {};

    // An existing file that cannot be read (or is no regular file) must not be replaced by
    // a fresh id.
    const auto bytes = Platform::readRegularFile (file.getFullPathName().toStdString(),
                                                  (size_t) maximumIdentityFileSize);
    if (! bytes)
        failInvalidIdentity();

    const std::string_view text (bytes.value());

    for (const auto c : text)
        if ((unsigned char) c >= 0x80 || c == 0)
            failInvalidIdentity();

    return juce::String (text.data(), text.size()).trim();
}

juce::String workspaceProjectId (const juce::File& sdk)
{
    try
    {
        const auto manifest = readJsonFile (sdk.getSiblingFile ("manifest.json"));
        const auto& id = manifest["projectId"];
        return id.isString() ? id.toString() : juce::String();
    }
    catch (const std::runtime_error&)
    {
        return {};
    }
}

void saveIdentity (const juce::File& file, const juce::String& id)
{
    const auto text = id + "\n";

    try
    {
        AtomicFileWriter writer (file);
        writer.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        writer.flush();
        writer.commit();
    }
    catch (const std::runtime_error&)
    {
        fail ("Could not save project identity");
    }
}
} // namespace

bool isValidProjectIdentity (const juce::String& id)
{
    return id.length() == 32 && id.containsOnly ("0123456789abcdef");
}

juce::String establishProjectIdentity (const juce::File& root, const juce::String& name, const juce::File& sdk)
{
    const auto file = root.getChildFile ("." + name + ".vemra-project-id");
    auto id = readIdentityFile (file);

    if (id.isNotEmpty())
    {
        if (! isValidProjectIdentity (id))
            failInvalidIdentity();

        return id;
    }

    id = workspaceProjectId (sdk);

    if (id.isEmpty())
        id = randomHexDigits (32);

    if (! isValidProjectIdentity (id))
        failInvalidIdentity();

    saveIdentity (file, id);
    return id;
}
} // namespace Tarpo

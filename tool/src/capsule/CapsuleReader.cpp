// Unpacking and checking a capsule's archive.
#include "tool/capsule/CapsuleReader.h"

#include "tool/capsule/SourceCapsule.h"
#include "tool/capsule/SourcePathSet.h"
#include "tool/files/FileHelpers.h"
#include "tool/json/JsonReader.h"
#include "files/ToolError.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace Tarpo
{
namespace
{
constexpr size_t firstBlockSize = 65536;
// This caps each single read, so a large entry is read in slices of at most 1 MiB.
constexpr int largestRead = 1 << 20;

// Reads the declared size and one byte more, so an entry that runs on is noticed without
// reading it all; the block doubles as data arrives instead of being sized by the claim.
juce::MemoryBlock readEntry (juce::InputStream& in, juce::int64 declaredSize)
{
    const auto expected = (size_t) declaredSize;
    juce::MemoryBlock bytes;
    size_t filled = 0;

    for (;;)
    {
        // The block grows only when it is full. It stops growing once it holds the expected size,
        // so a zero-size entry ends at once with an empty block.
        if (filled == bytes.getSize())
        {
            if (filled == expected)
                break;

            // For an expected 200000 bytes, the size grows 65536, 131072, then 200000 (the smaller
            // of the expected size and 262144).
            bytes.setSize (std::min (expected, std::max (filled * 2, firstBlockSize)));
        }

        const auto wanted = (int) std::min (bytes.getSize() - filled, (size_t) largestRead);
        const auto n = in.read (static_cast<char*> (bytes.getData()) + filled, wanted);

        // A stream that ends early stops the loop, and the size check below reports it.
        if (n <= 0)
            break;

        filled += (size_t) n;
    }

    char extra = 0;
    // The extra byte is read only when the expected size has been filled, because the test
    // short-circuits.
    if (filled != expected || in.read (&extra, 1) > 0)
        fail ("Truncated source file");

    return bytes;
}

// Only an integer 1 passes. A double 1.0 or the string "1" is refused.
bool isFormatOne (const juce::var& value) { return (value.isInt() || value.isInt64()) && (juce::int64) value == 1; }

bool isClassNameCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isValidClassName (const juce::var& value)
{
    if (! value.isString())
        return false;

    const auto name = value.toString();
    const auto length = name.length();

    // A name must have 1 to 128 characters and must not start with a digit. Each character is then
    // checked to be an ASCII letter, a digit or an underscore.
    if (length < 1 || length > 128 || (name[0] >= '0' && name[0] <= '9'))
        return false;

    for (auto c : name)
        if (! isClassNameCharacter (c))
            return false;

    return true;
}

// An archive with no manifest entry leaves parsed empty and fails with the same message as a
// manifest that lacks format or files.
juce::var checkedManifest (const std::optional<juce::var>& parsed)
{
    const auto* object = parsed.has_value() ? parsed->getDynamicObject() : nullptr;

    if (object == nullptr || ! isFormatOne (object->getProperty ("format"))
        || object->getProperty ("files").getDynamicObject() == nullptr)
        fail ("Invalid source manifest");

    if (! isValidClassName (object->getProperty ("name")))
        fail ("Invalid source class name");

    return *parsed;
}

bool isCarriedFile (const juce::String& name) { return name.startsWith ("project/") || name.startsWith ("sdk/"); }

// Every file the manifest lists must be there with its hash, and nothing else may be.
void checkAgainstManifest (const CapsuleContents& contents)
{
    std::map<juce::String, juce::var> listed;

    // The manifest has already passed checkedManifest, so its files property is an object here.
    for (auto& property : contents.manifest["files"].getDynamicObject()->getProperties())
        listed.emplace (property.name.toString(), property.value);

    size_t found = 0;

    for (auto& entry : contents.entries)
    {
        if (entry.name == "manifest.json")
            continue;

        const auto hash = listed.find (entry.name);

        // An entry fails if it lies outside both carried roots, is missing from the list, or has a
        // hash that is not a string or differs.
        if (! isCarriedFile (entry.name) || hash == listed.end() || ! hash->second.isString()
            || hash->second.toString() != sha256Hex (entry.bytes.getData(), entry.bytes.getSize()))
            fail ("Source manifest checksum mismatch");

        ++found;
    }

    // Entry names are unique, so a count equal to the list's size means every listed file was
    // present.
    if (found != listed.size())
        fail ("Source manifest checksum mismatch");
}
} // namespace

CapsuleContents unpackSourceCapsule (ByteView verifiedCapsule)
{
    const auto payload = getCapsulePayload (verifiedCapsule);
    juce::MemoryInputStream source (payload.data(), payload.size(), false);
    juce::ZipFile archive (source);

    const auto count = archive.getNumEntries();

    // An empty archive is refused as well, since it cannot hold a manifest.
    if (count < 1 || count > maximumCapsuleEntries)
        fail ("Too many source files");

    CapsuleContents contents;
    std::optional<juce::var> manifest;
    SourcePathSet names;
    juce::int64 total = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& entry = *archive.getEntry (i);

        // Names are checked before any bytes are read, so a duplicate stops unpacking early.
        if (! names.add (entry.filename))
            fail ("Unsafe/duplicate source path");

        // The test is written as the remaining allowance, so adding sizes cannot overflow. A
        // negative size is refused before it could shrink the total.
        if (entry.uncompressedSize < 0 || entry.uncompressedSize > maximumCapsuleContentSize - total)
            fail ("Source archive too large");

        total += entry.uncompressedSize;

        const std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (i));

        if (stream == nullptr)
            fail ("Invalid source stream");

        auto bytes = readEntry (*stream, entry.uncompressedSize);

        // The manifest is parsed in place from its own entry, whose bytes are then kept among the
        // entries too.
        if (entry.filename == "manifest.json")
            manifest = parseJson (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()));

        contents.entries.push_back ({ entry.filename, std::move (bytes) });
    }

    // The manifest can be checked only once every entry is read, because it may appear anywhere in
    // the archive.
    contents.manifest = checkedManifest (manifest);
    checkAgainstManifest (contents);
    return contents;
}
} // namespace Tarpo

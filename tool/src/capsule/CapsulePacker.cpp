// Packing a capsule with juce::ZipFile::Builder.
#include "tool/capsule/CapsulePacker.h"

#include "tool/capsule/SourceCapsule.h"
#include "tool/capsule/SourcePathSet.h"
#include "tool/capsule/SourcePaths.h"
#include "tool/files/FileHelpers.h"
#include "tool/files/ScopeGuards.h"
#include "tool/json/JsonFile.h"
#include "tool/json/SortedJson.h"
#include "files/ToolError.h"
#include "platform/Utf8Text.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>
#include <stdexcept>

namespace Tarpo
{
namespace
{
constexpr int compressionLevel = 6;
constexpr int storedLevel = 0;
constexpr juce::int64 zipOverheadPerEntry = 256; // both headers with a name of ordinary length

// Deflating data that does not shrink (pictures, samples, archives) costs most of a bundle's
// time and gains nothing: such a file is stored. A sample of its start decides.
int compressionLevelFor (const juce::MemoryBlock& bytes)
{
    constexpr size_t sampleSize = 64 * 1024;
    const auto sample = std::min (bytes.getSize(), sampleSize);

    if (sample < 1024)
        return compressionLevel;

    std::vector<Bytef> compressed (compressBound ((uLong) sample));
    auto compressedSize = (uLongf) compressed.size();

    if (compress2 (compressed.data(), &compressedSize, static_cast<const Bytef*> (bytes.getData()), (uLong) sample, 1)
        != Z_OK)
        return compressionLevel;

    return compressedSize * 100 > sample * 97 ? storedLevel : compressionLevel;
}

juce::String sortedJsonHash (const juce::var& value)
{
    const auto text = toSortedJson (value);
    return sha256Hex (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

class Packer
{
public:
    Packer (const juce::File& project, const juce::File& sdk) : projectFolder (project), sdkFolder (sdk) {}

    void addFile (const juce::File& file)
    {
        const bool inSdk = file.isAChildOf (sdkFolder);
        const auto& folder = inSdk ? sdkFolder : projectFolder;

        // Backslashes stay: on this system they are part of a file's name, and such a name
        // is refused below rather than turned into a different path.
        const auto name = juce::String (inSdk ? "sdk/" : "project/") + file.getRelativePathFrom (folder);

        if ((inSdk && isSdkAdapterFile (file.getFileName())) || isInSkippedSourceFolder (name))
            return;

        if (! InsideRootGuard::liesInside (file, folder))
            fail ("Source symlink points outside the frozen source root");

        const auto size = file.getSize();
        countContent (size);

        if (++fileCount >= maximumCapsuleEntries)
            fail ("Live project exceeds source capsule limits");

        const auto* raw = name.toRawUTF8();

        if (! Platform::isValidUtf8 (std::string_view (raw, std::strlen (raw))) || ! isSafeRelativePath (name))
            fail ("Invalid source path: " + name);

        // A second name that differs only in case could not be recovered beside the first.
        if (! names.add (name))
            fail ("Unsafe/duplicate source path: " + name);

        auto counted = readCountedFile (file, size);

        if (! counted)
            fail ("Could not read " + file.getFullPathName());

        auto bytes = std::move (*counted);
        const auto hash = sha256Hex (bytes.getData(), bytes.getSize());
        files->setProperty (name, hash);
        (inSdk ? sdkFiles : projectFiles)->setProperty (name, hash);

        // The builder is given the bytes that were hashed, never the file: a file changed
        // meanwhile, or a link (which the builder would store as a link), cannot differ
        // from its manifest entry.
        const auto level = compressionLevelFor (bytes);
        archive.addEntry (new juce::MemoryInputStream (std::move (bytes)), level, name, file.getLastModificationTime());
    }

    juce::MemoryBlock finish (const juce::File& root, juce::var& manifest)
    {
        auto* object = manifest.getDynamicObject();

        if (object == nullptr)
            throw std::invalid_argument ("packSourceCapsule needs the job's manifest object");

        object->setProperty ("files", files.get());
        object->setProperty ("sdk", sortedJsonHash (sdkFiles.get()));
        object->setProperty ("project", sortedJsonHash (projectFiles.get()));
        object->setProperty ("live", false);
        object->setProperty ("liveRuntime", juce::var());
        object->removeProperty ("revision");
        object->setProperty ("revision", sortedJsonHash (manifest));

        // Recovery counts the manifest towards the content limit too.
        const auto text = toSortedJson (manifest);
        countContent ((juce::int64) text.getNumBytesAsUTF8());

        const auto staged = root.getChildFile ("updated-manifest.json");
        saveJsonAtomically (staged, manifest);
        archive.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true),
                          compressionLevel, "manifest.json", staged.getLastModificationTime());

        // The archive is written once, straight after room for the header, into a block
        // that is large enough from the start: nothing is copied or grown on the way.
        juce::MemoryBlock capsule;
        {
            juce::MemoryOutputStream out (capsule, false);
            out.preallocate ((size_t) (capsuleHeaderSize + contentSize + (fileCount + 1) * zipOverheadPerEntry));
            out.writeRepeatedByte (0, capsuleHeaderSize);

            if (! archive.writeToStream (out, nullptr)
                || out.getDataSize() - capsuleHeaderSize > maximumCapsulePayloadSize)
                fail ("Could not pack source / capsule exceeds compressed limit");
        }

        sealSourceCapsule (capsule);
        return capsule;
    }

private:
    juce::File projectFolder, sdkFolder;
    SourcePathSet names;
    juce::int64 contentSize = 0;
    int fileCount = 0;
    juce::DynamicObject::Ptr files { new juce::DynamicObject() };
    juce::DynamicObject::Ptr sdkFiles { new juce::DynamicObject() };
    juce::DynamicObject::Ptr projectFiles { new juce::DynamicObject() };
    juce::ZipFile::Builder archive;

    void countContent (juce::int64 size)
    {
        contentSize += size;

        if (contentSize > maximumCapsuleContentSize)
            fail ("Live project exceeds source capsule limits");
    }
};
} // namespace

juce::MemoryBlock packSourceCapsule (const juce::File& root, const juce::File& projectFolder,
                                     const juce::File& sdkFolder, juce::var& manifest)
{
    Packer packer (projectFolder, sdkFolder);

    const auto listing = findSourceFiles ({ projectFolder, sdkFolder });

    if (! listing.linksLeavingTheFolder.isEmpty())
        fail ("Source symlink points outside the frozen source root: "
              + listing.linksLeavingTheFolder.getFirst().getFullPathName());

    reportLinksAlreadyListed (listing);

    for (auto& file : listing.files)
        packer.addFile (file);

    return packer.finish (root, manifest);
}
} // namespace Tarpo

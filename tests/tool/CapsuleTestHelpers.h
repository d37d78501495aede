// Projects, SDK folders, manifests and hand-made archives for the source capsule tests.
#pragma once

#include "tool/capsule/ByteRange.h"
#include "tool/capsule/CapsulePacker.h"
#include "tool/files/FileHelpers.h"
#include "tool/json/SortedJson.h"

#include "ToolTestHelpers.h"
#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace CapsuleTests
{
/** The bytes of a block as a std::string. */
inline std::string textOf (const juce::MemoryBlock& block)
{
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

/** The whole content of a file; empty when it cannot be read. */
inline std::string readFile (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

/** Every regular file below the folder: its "/"-separated relative path to its content. */
inline std::map<std::string, std::string> filesBelow (const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;

    for (auto& item : std::filesystem::recursive_directory_iterator (folder))
        if (item.is_regular_file())
            files[item.path().lexically_relative (folder).generic_string()] = readFile (item.path());

    return files;
}

inline juce::MemoryBlock blockOf (const std::string& text) { return { text.data(), text.size() }; }

/** The manifest a source-embedding job hands the packer (the values check_capsule.py expects). */
inline juce::var jobManifest (const juce::String& name = "MySound")
{
    auto* manifest = new juce::DynamicObject();
    manifest->setProperty ("format", 1);
    manifest->setProperty ("name", name);
    manifest->setProperty ("entry", "MySound.v");
    manifest->setProperty ("kind", "sound");
    manifest->setProperty ("mode", "vemra");
    manifest->setProperty ("projectId", "0123456789abcdef0123456789abcdef");
    manifest->setProperty ("adapter", Tarpo::sha256Hex ("", 0));
    manifest->setProperty ("compilerOptions", juce::Array<juce::var> { "-O2" });
    return manifest;
}

/** A staging root with a project folder and an SDK folder below one temporary folder. */
class SourceTree
{
public:
    SourceTree() { std::filesystem::create_directories (root()); }

    std::filesystem::path root() const { return folder.path() / "stage"; }
    std::filesystem::path project() const { return folder.path() / "project"; }
    std::filesystem::path sdk() const { return folder.path() / "sdk"; }

    std::filesystem::path addProjectFile (const std::string& path, const std::string& text) const
    {
        return folder.write ("project/" + path, text);
    }

    std::filesystem::path addSdkFile (const std::string& path, const std::string& text) const
    {
        return folder.write ("sdk/" + path, text);
    }

    juce::MemoryBlock pack (juce::var& manifest) const
    {
        return Tarpo::packSourceCapsule (ToolTests::asFile (root()), ToolTests::asFile (project()),
                                         ToolTests::asFile (sdk()), manifest);
    }

    juce::MemoryBlock pack() const
    {
        auto manifest = jobManifest();
        return pack (manifest);
    }

private:
    TestSupport::TemporaryFolder folder { "tarpo-capsule" };
};

struct ArchiveEntry
{
    std::string name, bytes;
};

/** A ZIP archive of the entries, in order, as juce::ZipFile::Builder writes it. */
inline juce::MemoryBlock zipOf (const std::vector<ArchiveEntry>& entries, int compressionLevel = 6)
{
    juce::ZipFile::Builder builder;

    for (auto& entry : entries)
        builder.addEntry (new juce::MemoryInputStream (entry.bytes.data(), entry.bytes.size(), true), compressionLevel,
                          juce::String::fromUTF8 (entry.name.c_str()), juce::Time (2024, 4, 1, 12, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** The canonical text of a manifest whose "files" lists the entries with their hashes. */
inline std::string manifestListing (const std::vector<ArchiveEntry>& files, const juce::String& name = "MySound")
{
    auto manifest = jobManifest (name);
    auto* listing = new juce::DynamicObject();

    for (auto& file : files)
        listing->setProperty (juce::String::fromUTF8 (file.name.c_str()),
                              Tarpo::sha256Hex (file.bytes.data(), file.bytes.size()));

    manifest.getDynamicObject()->setProperty ("files", listing);
    return Tarpo::toSortedJson (manifest).toStdString();
}

/** The manifest text with one key set to the value. */
inline std::string withProperty (const std::string& manifestText, const char* key, const juce::var& value)
{
    auto manifest = juce::JSON::parse (juce::String::fromUTF8 (manifestText.c_str()));
    manifest.getDynamicObject()->setProperty (key, value);
    return Tarpo::toSortedJson (manifest).toStdString();
}

/** The files of a small sound followed by a manifest that lists them. */
inline std::vector<ArchiveEntry> listedArchive (const std::vector<ArchiveEntry>& files)
{
    auto entries = files;
    entries.push_back ({ "manifest.json", manifestListing (files) });
    return entries;
}

/** Offset of the central-directory record of the named entry; -1 when there is none. */
inline long centralRecordOf (const juce::MemoryBlock& zip, const std::string& name)
{
    const auto bytes = Tarpo::viewOf (zip);

    for (size_t i = 0; i + 46 <= bytes.size(); ++i)
    {
        if (Tarpo::readUnsigned (bytes, i, 4) != 0x02014b50)
            continue;

        const auto nameLength = Tarpo::readUnsigned (bytes, i + 28, 2);
        if (i + 46 + nameLength <= bytes.size()
            && std::string ((const char*) bytes.data() + i + 46, nameLength) == name)
            return (long) i;
    }

    return -1;
}

/** Overwrites the little-endian u32 at the offset. */
inline void patchUnsigned (juce::MemoryBlock& block, long offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[(int) offset + i] = (char) (value >> (8 * i));
}
} // namespace CapsuleTests

// Reading a capsule's archive: each hostile or damaged archive is refused with its text
// before anything is kept, and no damage anywhere in a real payload crashes the reader.
#include "tool/capsule/CapsuleReader.h"
#include "tool/capsule/SourceCapsule.h"

#include "CapsuleTestHelpers.h"

#include <gtest/gtest.h>

#include <set>

using namespace CapsuleTests;
using ToolTests::failureOf;

namespace
{
// Checks how the capsule reader handles good and bad archives. Each payload is a ZIP built by the
// helpers and wrapped with makeSourceCapsule. It is then read back with unpackSourceCapsule, and
// the test compares either the entries and manifest or the failure text that failureOf captures.
// soundFiles is a small project plus one 3000-byte SDK header, and the helpers below derive every
// damaged variant from it. A table pairs each bad archive with its exact text. A sweep cuts and
// flips every byte of a real payload and asks only that the text is one the reader is known to
// give.
const std::vector<ArchiveEntry> soundFiles {
    { "project/MySound.v", "struct MySound : Sound { void process() {} };\n" },
    { "project/helpers/VSoundUtils.h", "#pragma once\n" },
    { "sdk/vemra.h", std::string (3000, 'v') },
};

// The payload is wrapped in a capsule first, so any failure comes from reading the archive inside
// it rather than from the capsule layer.
std::string unpackFailure (const juce::MemoryBlock& payload)
{
    const auto capsule = Tarpo::makeSourceCapsule (Tarpo::viewOf (payload));
    return failureOf ([&] { Tarpo::unpackSourceCapsule (Tarpo::viewOf (capsule)); });
}

// Overwrites one 32-bit field of the named entry's central directory record, at fieldOffset bytes
// from the record's start. If the name is not in the directory, the EXPECT_GE reports it and names
// the entry.
juce::MemoryBlock withPatchedSize (const std::vector<ArchiveEntry>& entries, const std::string& name, int fieldOffset,
                                   std::uint32_t size)
{
    auto zip = zipOf (entries);
    const auto record = centralRecordOf (zip, name);
    EXPECT_GE (record, 0) << name;
    patchUnsigned (zip, record + fieldOffset, size);
    return zip;
}

// ZIP central directory layout: the compressed size sits at byte 20 of a record and the
// uncompressed size at byte 24.
constexpr int compressedSizeField = 20, uncompressedSizeField = 24;

// The extra entry goes first, so the reader meets it before any listed file. The list is taken by
// value, so the caller's list is left as it was.
std::vector<ArchiveEntry> withExtra (std::vector<ArchiveEntry> entries, const ArchiveEntry& extra)
{
    entries.insert (entries.begin(), extra);
    return entries;
}

// Appends instead of prepending. It is used where a patched size must add to the sizes of the
// entries already present.
std::vector<ArchiveEntry> withLast (std::vector<ArchiveEntry> entries, const ArchiveEntry& extra)
{
    entries.push_back (extra);
    return entries;
}
} // namespace

TEST (TarpoCapsuleReader, ReadsEveryEntryAndTheManifestOfAWellFormedArchive)
{
    // listedArchive appends a manifest that lists the files, which is why the manifest's "name"
    // can be checked after the entries.
    const auto entries = listedArchive (soundFiles);
    const auto capsule = Tarpo::makeSourceCapsule (Tarpo::viewOf (zipOf (entries)));
    const auto contents = Tarpo::unpackSourceCapsule (Tarpo::viewOf (capsule));

    ASSERT_EQ (contents.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (contents.entries[i].name, juce::String (entries[i].name));
        EXPECT_EQ (textOf (contents.entries[i].bytes), entries[i].bytes);
    }
    EXPECT_EQ (contents.manifest["name"], juce::var ("MySound"));
}

TEST (TarpoCapsuleReader, ReadsStoredEntriesAsWellAsDeflatedOnes)
{
    // Passing 0 to zipOf builds the archive without compression. The expected count has one more
    // than soundFiles for the manifest that listedArchive adds.
    const auto capsule = Tarpo::makeSourceCapsule (Tarpo::viewOf (zipOf (listedArchive (soundFiles), 0)));
    EXPECT_EQ (Tarpo::unpackSourceCapsule (Tarpo::viewOf (capsule)).entries.size(), soundFiles.size() + 1);
}

TEST (TarpoCapsuleReader, RefusesEachHostileOrDamagedArchiveWithItsText)
{
    const auto listed = listedArchive (soundFiles);
    // The manifest is the last entry of a listed archive, and its text is the base for the
    // manifest variants below.
    const auto manifest = listed.back().bytes;
    auto missingListed = soundFiles;
    missingListed.push_back ({ "project/gone.h", "listed but not packed" });
    auto wrongHash = listed;
    // A trailing space changes the first file's bytes but not the hash the manifest already holds
    // for it.
    wrongHash[0].bytes += " ";

    auto badLocalHeader = zipOf (listed);
    badLocalHeader[0] = 'Q'; // the first entry's local header loses its signature

    // The first deflate block of sdk/vemra.h gets the reserved block type.
    auto corruptDeflate = zipOf (listed);
    const auto vemraRecord = centralRecordOf (corruptDeflate, "sdk/vemra.h");
    // The local header offset sits at byte 42 of the central record. Past it come a 30-byte fixed
    // local header and the 11-byte name "sdk/vemra.h", which places vemraData on the first byte of
    // the compressed data.
    const auto vemraData = Tarpo::readUnsigned (Tarpo::viewOf (corruptDeflate), (std::uint64_t) vemraRecord + 42, 4)
        + 30 + 11;
    // 0x07 sets BFINAL to 1 and the two block-type bits to 11, the type that deflate reserves.
    corruptDeflate[(int) vemraData] = 0x07;

    // The directory's copy of a name ends in a lead byte whose sequence is cut short.
    auto notUtf8 = zipOf (listed);
    // 46 is the size of the fixed central record. The name "project/MySound.v" has 17 bytes, so
    // offset 16 is its last byte, and a 0xe0 lead byte there has no continuation bytes left.
    notUtf8[(int) centralRecordOf (notUtf8, "project/MySound.v") + 46 + 16] = (char) 0xe0;

    auto numberHash = juce::JSON::parse (juce::String (manifest));
    // The file's hash becomes the number 5 instead of text.
    numberHash["files"].getDynamicObject()->setProperty ("project/MySound.v", 5);

    std::vector<ArchiveEntry> tooMany;
    // 8193 entries is one more than the 8192 accepted in the test below, and this archive has no
    // manifest.
    for (int i = 0; i < 8193; ++i)
        tooMany.push_back ({ "project/f" + std::to_string (i), "" });

    // An archive whose directory cannot be read at all fails with the entry-count text, as the
    // first three cases show. 0x10000001 is one byte over 256 MiB. In the combined case,
    // 0x10000000 - 100 plus the 3000-byte header crosses the limit. Sizes of 2999, 3001, or a
    // compressed size of 5 each make the declared size disagree with the data.
    const struct
    {
        const char* what;
        juce::MemoryBlock payload;
        const char* failure;
    } cases[] {
        { "an empty payload", {}, "Too many source files" },
        { "bytes that are no ZIP", blockOf ("this is not an archive at all"), "Too many source files" },
        { "an archive cut before its directory", blockOf (textOf (zipOf (listed)).substr (0, 200)),
          "Too many source files" },
        { "8193 entries", zipOf (tooMany, 0), "Too many source files" },
        { "a parent-folder name", zipOf (withExtra (listed, { "../evil.sh", "x" })), "Unsafe/duplicate source path" },
        { "a name inside a parent folder", zipOf (withExtra (listed, { "project/a/../../x", "x" })),
          "Unsafe/duplicate source path" },
        { "an absolute name", zipOf (withExtra (listed, { "/etc/passwd", "x" })), "Unsafe/duplicate source path" },
        { "a backslash name", zipOf (withExtra (listed, { "project\\..\\x", "x" })), "Unsafe/duplicate source path" },
        { "a drive name", zipOf (withExtra (listed, { "C:/x", "x" })), "Unsafe/duplicate source path" },
        { "a folder entry", zipOf (withExtra (listed, { "project/sub/", "" })), "Unsafe/duplicate source path" },
        { "a name that is not UTF-8", notUtf8, "Unsafe/duplicate source path" },
        { "names equal ignoring case", zipOf (withExtra (listed, { "project/mysound.V", "x" })),
          "Unsafe/duplicate source path" },
        { "one entry above 256 MiB", withPatchedSize (listed, "sdk/vemra.h", uncompressedSizeField, 0x10000001),
          "Source archive too large" },
        { "entries above 256 MiB together",
          withPatchedSize (withLast (listed, { "project/big", "" }), "project/big", uncompressedSizeField,
                           0x10000000 - 100),
          "Source archive too large" },
        { "an entry longer than declared", withPatchedSize (listed, "sdk/vemra.h", uncompressedSizeField, 2999),
          "Truncated source file" },
        { "an entry shorter than declared", withPatchedSize (listed, "sdk/vemra.h", uncompressedSizeField, 3001),
          "Truncated source file" },
        { "compressed data cut short", withPatchedSize (listed, "sdk/vemra.h", compressedSizeField, 5),
          "Truncated source file" },
        { "a damaged local header", badLocalHeader, "Truncated source file" },
        { "corrupt deflate data", corruptDeflate, "Truncated source file" },
        { "no manifest", zipOf (soundFiles), "Invalid source manifest" },
        { "a manifest that is no JSON", zipOf (withExtra (soundFiles, { "manifest.json", "{\"format\":1," })),
          "Invalid source manifest" },
        { "a manifest that is an array", zipOf (withExtra (soundFiles, { "manifest.json", "[1]" })),
          "Invalid source manifest" },
        { "format 2", zipOf (withExtra (soundFiles, { "manifest.json", withProperty (manifest, "format", 2) })),
          "Invalid source manifest" },
        { "format as text", zipOf (withExtra (soundFiles, { "manifest.json", withProperty (manifest, "format", "1") })),
          "Invalid source manifest" },
        { "files as an array",
          zipOf (
              withExtra (soundFiles, { "manifest.json", withProperty (manifest, "files", juce::Array<juce::var>()) })),
          "Invalid source manifest" },
        { "an empty class name", zipOf (withExtra (soundFiles, { "manifest.json", manifestListing (soundFiles, "") })),
          "Invalid source class name" },
        { "a class name with a digit first",
          zipOf (withExtra (soundFiles, { "manifest.json", manifestListing (soundFiles, "9Lives") })),
          "Invalid source class name" },
        { "a class name with a dash",
          zipOf (withExtra (soundFiles, { "manifest.json", manifestListing (soundFiles, "My-Sound") })),
          "Invalid source class name" },
        { "a class name of 129 letters",
          zipOf (withExtra (
              soundFiles, { "manifest.json", manifestListing (soundFiles, juce::String::repeatedString ("a", 129)) })),
          "Invalid source class name" },
        { "a class name as a number",
          zipOf (withExtra (soundFiles, { "manifest.json", withProperty (manifest, "name", 7) })),
          "Invalid source class name" },
        { "a file with another hash", zipOf (wrongHash), "Source manifest checksum mismatch" },
        { "a file the manifest does not list", zipOf (withExtra (listed, { "project/extra.h", "x" })),
          "Source manifest checksum mismatch" },
        { "a listed file that is missing",
          zipOf (withExtra (soundFiles, { "manifest.json", manifestListing (missingListed) })),
          "Source manifest checksum mismatch" },
        { "a listed file outside project and sdk",
          zipOf (listedArchive (withExtra (soundFiles, { "docs/readme", "x" }))), "Source manifest checksum mismatch" },
        { "no files object",
          zipOf (withExtra (soundFiles, { "manifest.json", withProperty (manifest, "files", juce::var()) })),
          "Invalid source manifest" },
        { "a hash that is no text",
          zipOf (withExtra (soundFiles, { "manifest.json", Tarpo::toSortedJson (numberHash).toStdString() })),
          "Source manifest checksum mismatch" },
    };

    for (auto& c : cases)
    {
        // SCOPED_TRACE tags each mismatch with its case description, because all the cases share
        // one EXPECT.
        SCOPED_TRACE (c.what);
        EXPECT_EQ (unpackFailure (c.payload), c.failure);
    }
}

TEST (TarpoCapsuleReader, AcceptsTheLargestEntryCountAndAClassNameOf128Letters)
{
    std::vector<ArchiveEntry> files;
    // 8191 files plus the manifest makes 8192 entries, the largest count the reader accepts.
    for (int i = 0; i < 8191; ++i)
        files.push_back ({ "project/f" + std::to_string (i), "" });

    const auto manyEntries = Tarpo::makeSourceCapsule (Tarpo::viewOf (zipOf (listedArchive (files), 0)));
    EXPECT_EQ (Tarpo::unpackSourceCapsule (Tarpo::viewOf (manyEntries)).entries.size(), 8192u);

    // 128 underscores: a leading underscore is allowed, and 128 is one below the refused length of
    // 129.
    const auto longName = juce::String::repeatedString ("_", 128);
    const auto named = Tarpo::makeSourceCapsule (
        Tarpo::viewOf (zipOf (withExtra (soundFiles, { "manifest.json", manifestListing (soundFiles, longName) }))));
    EXPECT_EQ (Tarpo::unpackSourceCapsule (Tarpo::viewOf (named)).manifest["name"], juce::var (longName));
}

TEST (TarpoCapsuleReader, SurvivesEveryTruncationAndByteChangeOfARealPayload)
{
    const auto zip = textOf (zipOf (listedArchive (soundFiles)));
    // "<no error>" is in the set because some damage still leaves an archive that reads. "Invalid
    // source stream" is among the allowed texts even though no table case produces it.
    const std::set<std::string> readerTexts { "Too many source files",
                                              "Unsafe/duplicate source path",
                                              "Source archive too large",
                                              "Invalid source stream",
                                              "Truncated source file",
                                              "Invalid source manifest",
                                              "Invalid source class name",
                                              "Source manifest checksum mismatch",
                                              "<no error>" };

    // Every prefix from empty up to one byte short is tried.
    for (size_t length = 0; length < zip.size(); ++length)
    {
        const auto failure = unpackFailure (blockOf (zip.substr (0, length)));
        EXPECT_TRUE (readerTexts.count (failure)) << "cut at " << length << ": " << failure;
    }

    for (size_t i = 0; i < zip.size(); ++i)
    {
        // Each byte is changed in its low bit, its high bit and all bits, and each damaged copy
        // starts again from the intact archive.
        for (const unsigned char change : { 0x01, 0x80, 0xff })
        {
            auto damaged = zip;
            damaged[i] = (char) ((unsigned char) damaged[i] ^ change);
            const auto failure = unpackFailure (blockOf (damaged));
            EXPECT_TRUE (readerTexts.count (failure)) << "byte " << i << " changed: " << failure;
        }
    }
}

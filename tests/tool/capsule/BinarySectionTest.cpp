// Finding a named section in ELF, PE, Mach-O and universal files built byte by byte: what
// each format's reader takes for the section, and the text each kind of damage to a header
// is refused with. Real binaries from real toolchains are in EmbeddedSectionTest.cpp.
#include "tool/capsule/BinarySection.h"
#include "tool/capsule/SectionNames.h"
#include "tool/capsule/SourceCapsule.h"

#include "CapsuleTestHelpers.h"
#include "SectionImages.h"

#include <gtest/gtest.h>

using namespace SectionImages;
using CapsuleTests::blockOf;
using CapsuleTests::textOf;
using ToolTests::failureOf;

namespace
{
// The exact texts a missing source section and a missing marker section are refused with, in every
// format.
const std::string noSource = "No embedded Vemra source. Rebuild this mini-plugin with Belmor's source-embedding build.";
const std::string noMarker = "No embedded Tarpo marker section";

// The 40 filler bytes of .text come before the wanted sections, so they are not the first ones.
// The marker is built with an explicit length of 15, which keeps its two trailing zero bytes.
const std::vector<Section> bothSections {
    { ".text", std::string (40, '\x90') },
    {
        ".vsrc",
        "capsule bytes\0",
    },
    { ".vmark", std::string ("{\"session\":1}\0\0", 15) },
};

// The same contents under the Mach-O names that the reader takes for .vsrc and .vmark.
const std::vector<Section> machOSections {
    { "__text", std::string (40, '\x90') },
    {
        "__source",
        "capsule bytes\0",
    },
    { "__marker", std::string ("{\"session\":1}\0\0", 15) },
};

// Copies the bytes found into a string for comparison. A refusal propagates out of here for
// failureOf to catch.
std::string found (const std::string& file, std::string_view name)
{
    const auto block = blockOf (file);
    const auto section = Tarpo::findBinarySection (Tarpo::viewOf (block), name);
    return { (const char*) section.data(), section.size() };
}

// Returns the text a lookup fails with; by default it looks for the source section.
std::string failureFinding (const std::string& file, std::string_view name = Tarpo::sourceSectionName)
{
    return failureOf ([&] { found (file, name); });
}

// Each image becomes one slice. Format's two flags are 32-byte entries and big-endian, as the
// universal cases below show.
std::string universalOf (const std::vector<std::string>& slices, Universal::Format format = {})
{
    std::vector<Universal::Slice> parts;
    for (auto& slice : slices)
        parts.push_back ({ slice });
    return Universal::image (parts, format);
}

// Writes size bytes of value at offset, little-endian unless bigEndian, into a copy. This damages
// one header field and leaves the rest of the image intact.
std::string withUnsigned (std::string file, size_t offset, std::uint64_t value, int size, bool bigEndian = false)
{
    putUnsigned (file, offset, value, size, bigEndian);
    return file;
}

// The flags are 64-bit and big-endian, so this is 64-bit little-endian.
const MachO::Format machO64 { true, false };
} // namespace

TEST (TarpoBinarySection, FindsTheSourceAndMarkerSectionsInEveryFormatItReads)
{
    const std::string source = bothSections[1].bytes, marker = bothSections[2].bytes;
    const auto thin = MachO::image (machOSections, machO64);

    const struct
    {
        const char* what;
        std::string file;
        std::string sourceBytes;
    } cases[] {
        { "64-bit ELF", Elf::image (bothSections), source },
        { "PE32+ (raw data padded to 512 bytes)", Pe::image (bothSections),
          source + std::string (512 - source.size(), '\0') },
        { "64-bit little-endian Mach-O", thin, source },
        { "64-bit big-endian Mach-O", MachO::image (machOSections, { true, true }), source },
        { "32-bit little-endian Mach-O", MachO::image (machOSections, { false, false }), source },
        { "32-bit big-endian Mach-O", MachO::image (machOSections, { false, true }), source },
        { "universal, big-endian 20-byte entries", universalOf ({ thin, thin }, { false, true }), source },
        { "universal, big-endian 32-byte entries", universalOf ({ thin, thin }, { true, true }), source },
        { "universal, little-endian 20-byte entries", universalOf ({ thin, thin }, { false, false }), source },
        { "universal, little-endian 32-byte entries", universalOf ({ thin, thin }, { true, false }), source },
        { "universal holding a universal", universalOf ({ universalOf ({ thin }) }), source },
    };

    for (auto& format : cases)
    {
        SCOPED_TRACE (format.what);
        EXPECT_EQ (found (format.file, Tarpo::sourceSectionName), format.sourceBytes);
        // Only the marker's leading bytes are compared, because in PE it comes back padded as
        // well.
        EXPECT_EQ (found (format.file, Tarpo::markerSectionName).substr (0, marker.size()), marker);
    }
}

// The result points into the caller's block, not into a copy. Its distance from the start equals
// the offset of the bytes in the file.
TEST (TarpoBinarySection, ReturnsAViewIntoTheFileAtTheSectionsOffset)
{
    const auto file = Elf::image (bothSections);
    const auto block = blockOf (file);
    const auto bytes = Tarpo::viewOf (block);
    const auto section = Tarpo::findBinarySection (bytes, ".vsrc");

    EXPECT_EQ ((size_t) (section.data() - bytes.data()), file.find ("capsule bytes"));
}

// In PE and ELF a longer or shorter name is refused. Mach-O names that run past eight bytes still
// match, because only __source and __marker, eight bytes each, are compared.
TEST (TarpoBinarySection, ComparesPeAndElfNamesWholeButOnlyEightBytesOfMachONames)
{
    EXPECT_EQ (failureFinding (Pe::image ({ { ".vsrcx", "x" } })), noSource);
    EXPECT_EQ (failureFinding (Elf::image ({ { ".vsrcx", "x" } })), noSource);
    EXPECT_EQ (failureFinding (Elf::image ({ { ".vsr", "x" } })), noSource);
    EXPECT_EQ (found (MachO::image ({ { "__sourcex", "x" } }, machO64), ".vsrc"), "x");
    EXPECT_EQ (found (MachO::image ({ { "__markerx", "m" } }, machO64), ".vmark"), "m");
}

TEST (TarpoBinarySection, AnyOtherNameLooksForTheMarkerInMachOFiles)
{
    // In Mach-O, any name other than the source section's resolves to __marker.
    EXPECT_EQ (found (MachO::image (machOSections, machO64), ".other").substr (0, 3), "{\"s");
    // Without __marker, that other name fails with the marker's text.
    EXPECT_EQ (failureFinding (MachO::image ({ machOSections[1] }, machO64), ".other"), noMarker);
}

// Slices may differ in width and byte order as long as the bytes are equal. A slice without the
// section gets the not-found refusal whichever position it holds.
TEST (TarpoBinarySection, AUniversalFileNeedsEverySliceToCarryTheSameBytes)
{
    const auto withSource = MachO::image (machOSections, machO64);
    const auto otherSource = MachO::image ({ { "__source", "other bytes\0" } }, machO64);
    const auto withoutSource = MachO::image ({ machOSections[0] }, machO64);

    // A 64-bit little-endian slice and a 32-bit big-endian slice with the same bytes are accepted
    // together.
    EXPECT_EQ (found (universalOf ({ withSource, MachO::image (machOSections, { false, true }) }), ".vsrc"),
               bothSections[1].bytes);
    EXPECT_EQ (failureFinding (universalOf ({ withSource, otherSource })), "Universal source mismatch");
    EXPECT_EQ (failureFinding (universalOf ({ withSource, withoutSource })), noSource);
    EXPECT_EQ (failureFinding (universalOf ({ withoutSource, withSource })), noSource);
    EXPECT_EQ (failureFinding (universalOf ({ withSource, withoutSource }), ".vmark"), noMarker);
}

// Input that is not a binary the readers take (empty, too short, text, 32-bit or big-endian ELF)
// is refused with the same not-found text as a binary that lacks the section.
TEST (TarpoBinarySection, NamesTheWantedSectionWhenAFileHasNoneOrIsOfAnotherFormat)
{
    const struct
    {
        const char* what;
        std::string file;
    } cases[] {
        { "nothing", "" },
        { "three bytes", "abc" },
        { "a text file", "just some text that is not a binary\n" },
        { "ELF without the section", Elf::image ({ bothSections[0] }) },
        { "ELF without sections", withUnsigned (Elf::image ({}), Elf::countField, 0, 2) },
        { "32-bit ELF", withUnsigned (Elf::image (bothSections), 4, 1, 1) },
        { "big-endian ELF", withUnsigned (Elf::image (bothSections), 5, 2, 1) },
        { "PE without the section", Pe::image ({ bothSections[0] }) },
        { "Mach-O without the section", MachO::image ({ machOSections[0] }, machO64) },
    };

    for (auto& file : cases)
    {
        SCOPED_TRACE (file.what);
        EXPECT_EQ (failureFinding (file.file, Tarpo::sourceSectionName), noSource);
        EXPECT_EQ (failureFinding (file.file, Tarpo::markerSectionName), noMarker);
    }
}

// Each case damages one field of an otherwise good image; offsets come from the image helpers or
// from the standard header layouts.
TEST (TarpoBinarySection, RefusesEachDamagedHeaderWithItsText)
{
    const auto elf = Elf::image (bothSections);
    const auto pe = Pe::image (bothSections);
    const auto peWithout = Pe::image ({ bothSections[0] });
    const auto thin = MachO::image (machOSections, machO64);
    const auto thinWithout = MachO::image ({ machOSections[0] }, machO64);
    const auto thin32 = MachO::image (machOSections, { false, true });
    const auto fat = universalOf ({ thin, thin });
    // segment is where the first load command starts, right after the Mach-O header. firstRecord
    // is the first section record after the 64-bit segment command.
    const auto segment = MachO::headerSize (machO64), segment32 = MachO::headerSize ({ false, true });
    const auto firstRecord = segment + MachO::segmentSize (machO64);
    // The section header at index 2 is damaged as the source's and the one at index 4 as the name
    // table's.
    const auto elfSource = Elf::entryOf (elf, 2), elfNames = Elf::entryOf (elf, 4);
    // The second entry of the PE section table is the .vsrc section of bothSections.
    const auto peSource = Pe::sectionTable + Pe::entrySize;
    // The offset of the second slice's entry in a default-format slice table.
    const auto fatSecond = Universal::entryOf (1, {});

    const struct
    {
        const char* what;
        std::string file;
        const char* failure;
    } cases[] {
        { "a file of two bytes MZ and one more", "MZx", "Truncated binary" },
        { "PE: the header offset beyond the file", withUnsigned (pe, 60, pe.size(), 4), "Truncated binary" },
        { "PE: no PE signature", withUnsigned (pe, Pe::signature, 0x00004551, 4), "Invalid PE" },
        { "PE: 4096 sections", withUnsigned (pe, Pe::sectionCountField, 4096, 2), "Invalid PE section count" },
        { "PE: 4095 sections, the table past the file", withUnsigned (peWithout, Pe::sectionCountField, 4095, 2),
          "Truncated binary" },
        { "PE: the optional header pushes the table out", withUnsigned (pe, Pe::optionalSizeField, 0xffff, 2),
          "Truncated binary" },
        { "PE: raw data beyond the file", withUnsigned (pe, peSource + Pe::rawOffsetField, pe.size(), 4),
          "Truncated binary" },
        { "PE: raw size beyond the file", withUnsigned (pe, peSource + Pe::rawSizeField, 0xffffffff, 4),
          "Truncated binary" },
        { "ELF: a header cut short", elf.substr (0, 0x3d), "Truncated binary" },
        { "ELF: section headers of 32 bytes", withUnsigned (elf, Elf::entrySizeField, 32, 2), "Invalid ELF" },
        { "ELF: the name table index past the table", withUnsigned (elf, Elf::namesIndexField, 5, 2), "Invalid ELF" },
        { "ELF: the name table index of extended numbering", withUnsigned (elf, Elf::namesIndexField, 0xffff, 2),
          "Invalid ELF" },
        { "ELF: the table past the file", withUnsigned (elf, Elf::tableOffsetField, elf.size() - 64, 8),
          "Truncated binary" },
        { "ELF: a table offset near 2^64", withUnsigned (elf, Elf::tableOffsetField, ~0ull - 63, 8),
          "Truncated binary" },
        { "ELF: more sections than the file holds", withUnsigned (elf, Elf::countField, 0xfff0, 2),
          "Truncated binary" },
        { "ELF: the name table beyond the file", withUnsigned (elf, elfNames + Elf::offsetField, elf.size(), 8),
          "Truncated binary" },
        { "ELF: a name offset past the name table", withUnsigned (elf, elfSource + Elf::nameField, 0x10000, 4),
          "Truncated binary" },
        { "ELF: a name that runs off the name table", withUnsigned (elf, elfNames + Elf::sizeField, 3, 8),
          "Truncated binary" },
        { "ELF: the section's size beyond the file", withUnsigned (elf, elfSource + Elf::sizeField, ~0ull, 8),
          "Truncated binary" },
        { "ELF: the section's offset beyond the file",
          withUnsigned (elf, elfSource + Elf::offsetField, elf.size() + 1, 8), "Truncated binary" },
        { "Mach-O: a header cut short", thin.substr (0, 18), "Truncated binary" },
        { "Mach-O: commands longer than the file", withUnsigned (thin, MachO::commandsSizeField, thin.size(), 4),
          "Invalid Mach-O commands" },
        { "Mach-O: 65536 commands", withUnsigned (thin, MachO::commandCountField, 65536, 4),
          "Invalid Mach-O commands" },
        { "Mach-O: a command size below 8", withUnsigned (thin, segment + 4, 4, 4), "Invalid Mach-O command" },
        { "Mach-O: a command past the commands' end", withUnsigned (thin, segment + 4, 0x10000, 4),
          "Invalid Mach-O command" },
        { "Mach-O: one command more than there are", withUnsigned (thinWithout, MachO::commandCountField, 2, 4),
          "Invalid Mach-O command" },
        { "Mach-O: more records than the command holds", withUnsigned (thin, segment + 64, 4, 4),
          "Invalid Mach-O sections" },
        { "Mach-O: a record count near 2^32", withUnsigned (thin, segment + 64, 0xffffffff, 4),
          "Invalid Mach-O sections" },
        { "Mach-O 32-bit: more records than the command holds", withUnsigned (thin32, segment32 + 48, 4, 4, true),
          "Invalid Mach-O sections" },
        { "Mach-O: the section beyond the file", withUnsigned (thin, firstRecord + 80 + 48, thin.size(), 4),
          "Truncated binary" },
        { "Mach-O: a section size near 2^64", withUnsigned (thin, firstRecord + 80 + 40, ~0ull, 8),
          "Truncated binary" },
        { "universal: no slices", withUnsigned (fat, Universal::sliceCountField, 0, 4, true), "Invalid fat binary" },
        { "universal: 33 slices", withUnsigned (fat, Universal::sliceCountField, 33, 4, true), "Invalid fat binary" },
        { "universal: a Java class file's version", std::string ("\xca\xfe\xba\xbe\0\0\0\x34", 8),
          "Invalid fat binary" },
        { "universal: cut inside the slice table", fat.substr (0, 18), "Truncated binary" },
        { "universal: a slice beyond the file", withUnsigned (fat, fatSecond + 8, fat.size(), 4, true),
          "Truncated binary" },
        { "universal: a slice longer than the file", withUnsigned (fat, fatSecond + 12, fat.size(), 4, true),
          "Truncated binary" },
        { "universal: three levels deep", universalOf ({ universalOf ({ universalOf ({ thin }) }) }),
          "Nested universal binary" },
    };

    for (auto& damaged : cases)
    {
        SCOPED_TRACE (damaged.what);
        EXPECT_EQ (failureFinding (damaged.file), damaged.failure);
    }
}

// The capsule is stored with a trailing zero and then padded by PE. readSourceCapsule returns
// exactly the capsule without either.
TEST (TarpoBinarySection, ReadsTheCapsuleOutOfABinaryWithoutItsPadding)
{
    TestSupport::TemporaryFolder folder ("tarpo-section");
    const auto capsule = textOf (Tarpo::makeSourceCapsule (Tarpo::viewOf (blockOf ("payload \x01\x02"))));
    const auto dll = folder.write ("Sound.dll", Pe::image ({ bothSections[0], { ".vsrc", capsule + '\0' } }));

    EXPECT_EQ (textOf (Tarpo::readSourceCapsule (ToolTests::asFile (dll))), capsule);
    EXPECT_EQ (failureOf ([&] {
                   Tarpo::readSourceCapsule (
                       ToolTests::asFile (folder.write ("Plain.so", Elf::image ({ bothSections[0] }))));
               }),
               noSource);
    EXPECT_EQ (
        failureOf ([&] {
            // An empty .vsrc section is found but refused as a capsule, so the lookup and the
            // capsule check are separate steps.
            Tarpo::readSourceCapsule (ToolTests::asFile (folder.write ("Empty.so", Elf::image ({ { ".vsrc", "" } }))));
        }),
        "Invalid source capsule");
}

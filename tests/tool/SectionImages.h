// Minimal binaries built byte by byte for the section finder's tests and fuzz seeds: a
// 64-bit ELF file, a PE32+ image, thin Mach-O files of each width and byte order, and
// universal files around any slices. Each keeps its headers at the fixed offsets named
// below, so a test can damage exactly one field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace SectionImages
{
struct Section
{
    std::string name, bytes;
};

/** Writes value as size bytes at offset, growing the image with zero bytes when needed. */
inline void putUnsigned (std::string& image, size_t offset, std::uint64_t value, int size, bool bigEndian = false)
{
    if (image.size() < offset + (size_t) size)
        image.resize (offset + (size_t) size, '\0');

    for (int i = 0; i < size; ++i)
        image[offset + (size_t) (bigEndian ? size - 1 - i : i)] = (char) (value >> (8 * i));
}

/** Appends bytes at the next multiple of alignment and returns where they begin. */
inline size_t appendAligned (std::string& image, const std::string& bytes, size_t alignment)
{
    image.resize ((image.size() + alignment - 1) / alignment * alignment, '\0');
    const auto offset = image.size();
    image += bytes;
    return offset;
}

//==============================================================================
// ELF: the 64-byte header, the sections' bytes, the name table, then the section headers
// (entry 0 empty, then the given sections in order, then ".shstrtab").
namespace Elf
{
constexpr size_t tableOffsetField = 0x28, entrySizeField = 0x3a, countField = 0x3c, namesIndexField = 0x3e;
constexpr size_t entrySize = 64, nameField = 0, typeField = 4, offsetField = 24, sizeField = 32;

inline std::string image (const std::vector<Section>& sections)
{
    std::string file ("\x7f"
                      "ELF\x02\x01\x01",
                      7);
    putUnsigned (file, 16, 3, 2);  // a shared object
    putUnsigned (file, 18, 62, 2); // x86-64
    putUnsigned (file, 20, 1, 4);
    putUnsigned (file, 52, 64, 2); // header size
    file.resize (64, '\0');

    std::string names (1, '\0');
    std::vector<std::uint64_t> nameOffsets, offsets;

    for (auto& section : sections)
    {
        offsets.push_back (appendAligned (file, section.bytes, 8));
        nameOffsets.push_back (names.size());
        names += section.name + '\0';
    }

    const auto namesName = names.size();
    names += std::string (".shstrtab") + '\0';
    const auto namesOffset = appendAligned (file, names, 1);
    const auto table = appendAligned (file, std::string ((sections.size() + 2) * entrySize, '\0'), 8);

    const auto setEntry =
        [&] (size_t index, std::uint64_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t size) {
        const auto entry = table + index * entrySize;
        putUnsigned (file, entry + nameField, name, 4);
        putUnsigned (file, entry + typeField, type, 4);
        putUnsigned (file, entry + offsetField, offset, 8);
        putUnsigned (file, entry + sizeField, size, 8);
    };

    for (size_t i = 0; i < sections.size(); ++i)
        setEntry (i + 1, nameOffsets[i], 1, offsets[i], sections[i].bytes.size());

    setEntry (sections.size() + 1, namesName, 3, namesOffset, names.size());

    putUnsigned (file, tableOffsetField, table, 8);
    putUnsigned (file, entrySizeField, entrySize, 2);
    putUnsigned (file, countField, sections.size() + 2, 2);
    putUnsigned (file, namesIndexField, sections.size() + 1, 2);
    return file;
}

/** Where the section header of the given index begins (0 is the empty entry). */
inline size_t entryOf (const std::string& file, size_t index)
{
    std::uint64_t table = 0;
    for (int i = 7; i >= 0; --i)
        table = (table << 8) | (unsigned char) file[tableOffsetField + (size_t) i];
    return (size_t) table + index * entrySize;
}
} // namespace Elf

//==============================================================================
// PE32+: the DOS header points to "PE\0\0" at 64; a 240-byte optional header puts the
// section table at 328; raw data is padded to the file alignment.
namespace Pe
{
constexpr size_t signature = 64, sectionCountField = signature + 6, optionalSizeField = signature + 20;
constexpr size_t sectionTable = 328, entrySize = 40, rawSizeField = 16, rawOffsetField = 20;

inline std::string image (const std::vector<Section>& sections, size_t fileAlignment = 512)
{
    std::string file = "MZ";
    putUnsigned (file, 60, signature, 4);
    putUnsigned (file, signature, 0x00004550, 4);
    putUnsigned (file, signature + 4, 0x8664, 2);
    putUnsigned (file, sectionCountField, sections.size(), 2);
    putUnsigned (file, optionalSizeField, 240, 2);
    putUnsigned (file, signature + 24, 0x20b, 2); // PE32+
    file.resize (sectionTable + sections.size() * entrySize, '\0');

    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto entry = sectionTable + i * entrySize;
        const auto padded = (sections[i].bytes.size() + fileAlignment - 1) / fileAlignment * fileAlignment;
        const auto offset = appendAligned (
            file, sections[i].bytes + std::string (padded - sections[i].bytes.size(), '\0'), fileAlignment);

        file.replace (entry, std::min<size_t> (8, sections[i].name.size()), sections[i].name, 0, 8);
        putUnsigned (file, entry + 8, sections[i].bytes.size(), 4);
        putUnsigned (file, entry + rawSizeField, padded, 4);
        putUnsigned (file, entry + rawOffsetField, offset, 4);
    }

    return file;
}
} // namespace Pe

//==============================================================================
// Thin Mach-O: the header, one segment command "__VEMRA" holding a record per section,
// then the sections' bytes.
namespace MachO
{
struct Format
{
    bool is64 = true, bigEndian = false;
};

inline size_t headerSize (Format format) { return format.is64 ? 32 : 28; }
inline size_t segmentSize (Format format) { return format.is64 ? 72 : 56; }
inline size_t recordSize (Format format) { return format.is64 ? 80 : 68; }
constexpr size_t commandCountField = 16, commandsSizeField = 20;

inline std::string image (const std::vector<Section>& sections, Format format)
{
    const auto put = [&format] (std::string& file, size_t offset, std::uint64_t value, int size) {
        putUnsigned (file, offset, value, size, format.bigEndian);
    };

    const auto commandSize = segmentSize (format) + recordSize (format) * sections.size();
    const auto segment = headerSize (format);

    std::string file;
    put (file, 0, format.is64 ? 0xfeedfacf : 0xfeedface, 4);
    put (file, 4, format.is64 ? 0x01000007 : 7, 4); // x86-64 or i386
    put (file, 8, 3, 4);
    put (file, 12, 1, 4); // an object file
    put (file, commandCountField, 1, 4);
    put (file, commandsSizeField, commandSize, 4);
    put (file, segment, format.is64 ? 25 : 1, 4);
    put (file, segment + 4, commandSize, 4);
    file.replace (segment + 8, 7, "__VEMRA");
    put (file, segment + (format.is64 ? 64 : 48), sections.size(), 4);
    file.resize (segment + commandSize, '\0');

    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto record = segment + segmentSize (format) + i * recordSize (format);
        const auto offset = appendAligned (file, sections[i].bytes, 8);

        file.replace (record, std::min<size_t> (16, sections[i].name.size()), sections[i].name, 0, 16);
        file.replace (record + 16, 7, "__VEMRA");

        if (format.is64)
        {
            put (file, record + 40, sections[i].bytes.size(), 8);
            put (file, record + 48, offset, 4);
        }
        else
        {
            put (file, record + 36, sections[i].bytes.size(), 4);
            put (file, record + 40, offset, 4);
        }
    }

    return file;
}
} // namespace MachO

//==============================================================================
// Universal: the header, one entry per slice, then the slices at 4096-byte boundaries.
namespace Universal
{
struct Format
{
    bool wideEntries = false, bigEndian = true;
};

struct Slice
{
    std::string bytes;
    std::uint32_t cpuType = 0x01000007, cpuSubtype = 3; // x86-64
};

constexpr size_t sliceCountField = 4, firstEntry = 8, alignmentPower = 12;

inline size_t entryOf (size_t index, Format format) { return firstEntry + index * (format.wideEntries ? 32 : 20); }

inline std::string image (const std::vector<Slice>& slices, Format format)
{
    const auto put = [&format] (std::string& file, size_t offset, std::uint64_t value, int size) {
        putUnsigned (file, offset, value, size, format.bigEndian);
    };

    std::string file;
    put (file, 0, format.wideEntries ? 0xcafebabf : 0xcafebabe, 4);
    put (file, sliceCountField, slices.size(), 4);
    file.resize (entryOf (slices.size(), format), '\0');

    for (size_t i = 0; i < slices.size(); ++i)
    {
        const auto entry = entryOf (i, format);
        const auto offset = appendAligned (file, slices[i].bytes, (size_t) 1 << alignmentPower);
        const int fieldSize = format.wideEntries ? 8 : 4;

        put (file, entry, slices[i].cpuType, 4);
        put (file, entry + 4, slices[i].cpuSubtype, 4);
        put (file, entry + 8, offset, fieldSize);
        put (file, entry + 8 + (size_t) fieldSize, slices[i].bytes.size(), fieldSize);
        put (file, entry + 8 + 2 * (size_t) fieldSize, alignmentPower, 4);
    }

    return file;
}
} // namespace Universal
} // namespace SectionImages

// The section finder: one small reader per file format over bounded reads.
#include "tool/capsule/BinarySection.h"

#include "tool/capsule/SectionNames.h"
#include "files/ToolError.h"

#include <algorithm>
#include <optional>

namespace Tarpo
{
namespace
{
// Each universal layer passes depth + 1 to findBinarySection, which fails once depth reaches this
// value, so the recursion through nested fat tables is bounded.
constexpr int deepestUniversalNesting = 3;

// The message depends on which section was sought: the source section gets a rebuild hint, and any
// other name gets the marker message. The function never returns.
[[noreturn]] void failNotFound (std::string_view name)
{
    if (name == sourceSectionName)
        fail ("No embedded Vemra source. Rebuild this mini-plugin with Belmor's source-embedding build.");

    fail ("No embedded Tarpo marker section");
}

// The bytes are viewed as characters without a copy, so the view is only valid while the bytes it
// came from are.
std::string_view textOf (ByteView bytes) { return { reinterpret_cast<const char*> (bytes.data()), bytes.size() }; }

// A fixed-width name field: its bytes up to the first zero byte.
std::string_view fixedName (ByteView field)
{
    // If the field has no zero byte, find returns end and the whole field is the name, so an
    // 8-byte PE name fills its field completely.
    return textOf (field.first ((size_t) (std::find (field.begin(), field.end(), 0) - field.begin())));
}

//==============================================================================
// PE32+: the COFF header after the "PE\0\0" signature, then the section table.
namespace Pe
{
// The offset of the signature is a 4-byte value at byte 60 of the file. The signature at that
// offset is compared as a 4-byte value in readUnsigned's default byte order.
constexpr std::uint64_t headerOffsetField = 60, signature = 0x00004550;
// These offsets count from the signature. The table follows the optional header, whose size is
// read here: a signature at 128 with an optional header of 240 bytes puts the table at 128 + 24 +
// 240 = 392.
constexpr std::uint64_t sectionCountField = 6, optionalSizeField = 20, sectionTableStart = 24;
constexpr std::uint64_t entrySize = 40, rawSizeField = 16, rawOffsetField = 20;
// Bad counts are refused before any entry is read.
constexpr std::uint64_t largestSectionCount = 4095;

// The first entry whose name matches wins, and nullopt means no entry matched. A bad signature,
// too many sections, or any entry or range outside the data throws through fail instead.
std::optional<ByteView> find (ByteView bytes, std::string_view name)
{
    // An offset field that lies past the data fails inside readUnsigned as a truncated binary.
    const auto header = readUnsigned (bytes, headerOffsetField, 4);

    if (readUnsigned (bytes, header, 4) != signature)
        fail ("Invalid PE");

    const auto count = readUnsigned (bytes, header + sectionCountField, 2);
    const auto table = header + sectionTableStart + readUnsigned (bytes, header + optionalSizeField, 2);

    if (count > largestSectionCount)
        fail ("Invalid PE section count");

    for (std::uint64_t i = 0; i < count; ++i)
    {
        // Each entry is bounds-checked on its own, so a table that runs off the data fails at the
        // first entry outside it.
        const auto entry = sliceBytes (bytes, table + i * entrySize, entrySize);

        // fixedName gives at most 8 characters, so a longer name can never match here.
        if (fixedName (entry.first (8)) == name)
            return sliceBytes (bytes, readUnsigned (entry, rawOffsetField, 4), readUnsigned (entry, rawSizeField, 4));
    }

    return std::nullopt;
}
} // namespace Pe

//==============================================================================
// ELF, 64-bit little-endian only: the section-header table and its name table.
namespace Elf
{
constexpr std::uint32_t magic = 0x7f454c46;
// These are the class and byte-order bytes of the identification. Only class 2 with data 1 is
// accepted.
constexpr std::uint64_t classField = 4, dataField = 5, class64 = 2, littleEndian = 1;
// The fields are read as 8 bytes for the table offset and 2 bytes each for the entry size, count
// and name-table index.
constexpr std::uint64_t tableOffsetField = 0x28, entrySizeField = 0x3a, countField = 0x3c, namesIndexField = 0x3e;
// In each 64-byte section header, the name offset and the type are 4-byte fields, and the file
// offset and the size are 8-byte fields.
constexpr std::uint64_t entrySize = 64, nameField = 0, typeField = 4, offsetField = 24, sizeField = 32;
constexpr std::uint64_t noBitsType = 8;

// Checked before find is tried, so another class or byte order leaves nothing found and ends in
// failNotFound rather than "Invalid ELF".
bool isReadable (ByteView bytes)
{
    return readUnsigned (bytes, classField, 1) == class64 && readUnsigned (bytes, dataField, 1) == littleEndian;
}

// A section that occupies no file space (such as .bss) has no bytes to give.
ByteView contentsOf (ByteView bytes, ByteView header)
{
    // A matching section of this type yields an empty view, and its offset and size are never
    // read.
    if (readUnsigned (header, typeField, 4) == noBitsType)
        return {};

    return sliceBytes (bytes, readUnsigned (header, offsetField, 8), readUnsigned (header, sizeField, 8));
}

// The name must end inside the table; one that runs off its end is as damaged as any other
// range outside the data.
std::string_view nameAt (ByteView names, std::uint64_t offset)
{
    // min keeps the length from wrapping when the offset is past the table. sliceBytes then fails
    // on such an offset, and an offset equal to the size gives an empty rest, which fails below.
    const auto rest = sliceBytes (names, offset, names.size() - std::min<std::uint64_t> (offset, names.size()));
    const auto end = std::find (rest.begin(), rest.end(), 0);

    // An empty name table, as from a header of the no-bits type, makes every lookup fail here.
    if (end == rest.end())
        fail ("Truncated binary");

    return textOf (rest.first ((size_t) (end - rest.begin())));
}

// Files with 0xff00 sections or more keep the real count in the size field of section 0
// (e_shnum is then 0), and a names index of 0xff00 or more in its link field (e_shstrndx is
// then SHN_XINDEX).
constexpr std::uint64_t extendedIndex = 0xffff;
// This is the byte offset of the 4-byte link field inside a section header.
constexpr std::uint64_t linkField = 40;

std::optional<ByteView> find (ByteView bytes, std::string_view name)
{
    const auto tableOffset = readUnsigned (bytes, tableOffsetField, 8);
    auto count = readUnsigned (bytes, countField, 2);
    auto namesIndex = readUnsigned (bytes, namesIndexField, 2);

    // A zero table offset means the file has no section table, which is reported as not found
    // rather than as an error.
    if (tableOffset == 0)
        return std::nullopt;

    if (readUnsigned (bytes, entrySizeField, 2) != entrySize)
        fail ("Invalid ELF");

    // Section 0 is read before the count is known, because the extended count and index live
    // there. The table must therefore hold at least one entry even when the header's own fields
    // suffice.
    const auto first = sliceBytes (bytes, tableOffset, entrySize);

    // The count in section 0's size field is 8 bytes wide and is trusted only after the bounds
    // test below.
    if (count == 0)
        count = readUnsigned (first, sizeField, 8);

    if (namesIndex == extendedIndex)
        namesIndex = readUnsigned (first, linkField, 4);

    // A count that is still zero after the extension means there are no sections.
    if (count == 0)
        return std::nullopt;

    // Index 0 is the null section, never a name table.
    if (namesIndex == 0 || namesIndex >= count)
        fail ("Invalid ELF");

    // The space left is divided rather than the count multiplied, so a huge extended count cannot
    // overflow. With 1000 bytes after the offset, at most 1000 / 64 = 15 entries fit.
    if (count > (bytes.size() - std::min<std::uint64_t> (tableOffset, bytes.size())) / entrySize)
        fail ("Truncated binary");

    const auto table = sliceBytes (bytes, tableOffset, count * entrySize);
    // Every index passed in is below count, so each subspan lies inside the checked table.
    const auto headerOf = [&table] (std::uint64_t index) {
        return table.subspan ((size_t) (index * entrySize), entrySize);
    };
    const auto names = contentsOf (bytes, headerOf (namesIndex));

    // Every header is searched, including index 0, and the first whose name matches is returned.
    for (std::uint64_t i = 0; i < count; ++i)
        if (nameAt (names, readUnsigned (headerOf (i), nameField, 4)) == name)
            return contentsOf (bytes, headerOf (i));

    return std::nullopt;
}
} // namespace Elf

//==============================================================================
// Thin Mach-O: the load commands after the header, and the section records of each
// segment command.
namespace MachO
{
// Both fields are chosen from the magic by layoutOf.
struct Layout
{
    bool is64 = true, bigEndian = false;
};

// The count sits at byte 16 and the total size of all commands at byte 20. Both are 4-byte fields
// in either width.
constexpr std::uint64_t commandCountField = 16, commandsSizeField = 20, largestCommandCount = 65535;
// A command holds at least its kind and size, so every step moves the cursor forward.
constexpr std::uint64_t smallestCommandSize = 8;

// The caller reads the magic big-endian. A file stored in the other byte order therefore shows the
// swapped value, and each of the four values maps to a width and an order.
std::optional<Layout> layoutOf (std::uint32_t magic)
{
    switch (magic)
    {
        case 0xfeedfacf: return Layout { true, true };
        case 0xcffaedfe: return Layout { true, false };
        case 0xfeedface: return Layout { false, true };
        case 0xcefaedfe: return Layout { false, false };
        default: return std::nullopt;
    }
}

std::optional<ByteView> find (ByteView bytes, Layout layout, std::string_view name)
{
    const auto read = [&] (std::uint64_t offset, int size) {
        return readUnsigned (bytes, offset, size, layout.bigEndian);
    };

    // The load commands start directly after the header, whose size depends on the width.
    const std::uint64_t headerSize = layout.is64 ? 32 : 28;
    // Commands of any other kind are skipped whole by their size.
    const std::uint32_t segmentCommand = layout.is64 ? 25 : 1;
    // Section records follow the segment command's own fields. The values are 72 and 80 bytes
    // wide, or 56 and 68 bytes in 32-bit files.
    const std::uint64_t segmentSize = layout.is64 ? 72 : 56, recordSize = layout.is64 ? 80 : 68;
    const std::uint64_t sectionCountField = layout.is64 ? 64 : 48;

    const auto count = read (commandCountField, 4);
    const auto commandsEnd = headerSize + read (commandsSizeField, 4);

    // This bounds check means every command that passes the per-command test below lies inside the
    // data.
    if (bytes.size() < commandsEnd || count > largestCommandCount)
        fail ("Invalid Mach-O commands");

    // Mach-O uses names of its own. Any name other than the source section's looks for the
    // marker's Mach-O name.
    const auto wanted = name == sourceSectionName ? machOSourceSectionName : machOMarkerSectionName;
    auto command = headerSize;

    for (std::uint64_t i = 0; i < count; ++i)
    {
        const auto kind = read (command, 4);
        const auto size = read (command + 4, 4);

        // The cursor never passes commandsEnd, so the subtraction cannot wrap. With commandsEnd
        // 1000 and the cursor at 960, a size of 48 exceeds the 40 bytes left and fails.
        if (size < smallestCommandSize || size > commandsEnd - command)
            fail ("Invalid Mach-O command");

        if (kind == segmentCommand)
        {
            const auto sections = read (command + sectionCountField, 4);

            // Counts up to 2^32 times 80 still fit in 64 bits. The test therefore keeps every
            // record inside the command.
            if (size < segmentSize + recordSize * sections)
                fail ("Invalid Mach-O sections");

            for (std::uint64_t k = 0; k < sections; ++k)
            {
                const auto record = command + segmentSize + k * recordSize;

                // Unlike the PE reader, no zero padding is trimmed: the record's first 8 bytes are
                // compared whole with wanted.
                if (textOf (sliceBytes (bytes, record, 8)) != wanted)
                    continue;

                // In 64-bit records the offset is 4 bytes at 48 and the size 8 bytes at 40. In
                // 32-bit records both are 4 bytes, at 40 and 36.
                return layout.is64 ? sliceBytes (bytes, read (record + 48, 4), read (record + 40, 8))
                                   : sliceBytes (bytes, read (record + 40, 4), read (record + 36, 4));
            }
        }

        command += size;
    }

    return std::nullopt;
}
} // namespace MachO

//==============================================================================
// Universal (fat) files: a table of slices, each a binary of its own.
namespace Universal
{
// Both fields are chosen from the magic, which is read big-endian by the caller.
struct Layout
{
    bool bigEndian = true, wideEntries = false;
};

// At most 32 slices are accepted.
constexpr std::uint64_t sliceCountField = 4, firstEntry = 8, largestSliceCount = 32;

std::optional<Layout> layoutOf (std::uint32_t magic)
{
    switch (magic)
    {
        case 0xcafebabe: return Layout { true, false };
        case 0xcafebabf: return Layout { true, true };
        case 0xbebafeca: return Layout { false, false };
        case 0xbfbafeca: return Layout { false, true };
        default: return std::nullopt;
    }
}

// Every slice is searched, and each must carry the section, because findBinarySection fails rather
// than returning empty. All copies must agree byte for byte, and the first slice's bytes are
// returned.
ByteView find (ByteView bytes, Layout layout, std::string_view name, int depth)
{
    const auto read = [&] (std::uint64_t offset, int size) {
        return readUnsigned (bytes, offset, size, layout.bigEndian);
    };
    const auto count = read (sliceCountField, 4);

    // A zero count is refused, so first is always set by the time it is returned.
    if (count < 1 || count > largestSliceCount)
        fail ("Invalid fat binary");

    // The offset and size fields start 8 bytes into each entry. With wide entries, slice 1 has its
    // entry at 8 + 32 = 40, its offset at 48 and its size at 56.
    const std::uint64_t entrySize = layout.wideEntries ? 32 : 20;
    const int fieldSize = layout.wideEntries ? 8 : 4;
    std::optional<ByteView> first;

    for (std::uint64_t i = 0; i < count; ++i)
    {
        const auto entry = firstEntry + i * entrySize;
        const auto offset = read (entry + 8, fieldSize);
        const auto size = read (entry + 8 + (std::uint64_t) fieldSize, fieldSize);
        // Each slice is bounds-checked before the recursion, which counts one more level of
        // nesting.
        const auto found = findBinarySection (sliceBytes (bytes, offset, size), name, depth + 1);

        // The slices are compared by content, not location, so identical copies at different
        // offsets pass.
        if (! first.has_value())
            first = found;
        else if (! std::ranges::equal (*first, found))
            fail ("Universal source mismatch");
    }

    return *first;
}
} // namespace Universal
} // namespace

// The leading bytes choose the reader, and PE is tested first. A file shorter than 4 bytes without
// that mark, or one of no known format, leaves found empty and ends in failNotFound.
ByteView findBinarySection (ByteView bytes, std::string_view name, int depth)
{
    if (depth >= deepestUniversalNesting)
        fail ("Nested universal binary");

    std::optional<ByteView> found;

    if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z')
    {
        found = Pe::find (bytes, name);
    }
    else if (bytes.size() >= 4)
    {
        // The magic is read big-endian whatever the file's order, so each format's constants
        // compare as written.
        const auto magic = (std::uint32_t) readUnsigned (bytes, 0, 4, true);

        // A universal file returns at once, because Universal::find has already failed if any
        // slice lacked the section.
        if (const auto universal = Universal::layoutOf (magic))
            return Universal::find (bytes, *universal, name, depth);

        if (const auto machO = MachO::layoutOf (magic))
            found = MachO::find (bytes, *machO, name);
        else if (magic == Elf::magic && Elf::isReadable (bytes))
            found = Elf::find (bytes, name);
    }

    if (! found.has_value())
        failNotFound (name);

    return *found;
}
} // namespace Tarpo

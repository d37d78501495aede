/*
 * Reads an ELF64 file's symbol tables to find which function symbol covers a link-time address,
 * and to list the exported function names of an x86-64 little-endian shared object. ElfFile takes
 * the file's length once and bounds every read by it. readSections reads the header and the whole
 * section table. SymbolTable loads one symbol section together with its linked string table. Every
 * failure shows up only as false, with no message.
 */
#include "platform/ElfSymbolTable.h"

#include "platform/RegularFile.h"

#include <cstring>
#include <string_view>
#include <elf.h>
#include <sys/stat.h>
#include <vector>

namespace Platform
{
namespace
{
// Every offset and size below comes from the file and is checked against its length
// before it is used.
class ElfFile
{
public:
    explicit ElfFile (int descriptor) : fd (descriptor)
    {
        struct stat info = {};
        // If fstat fails or the file is not regular, the length stays 0, so any read of one or
        // more bytes is refused.
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
            length = (std::uint64_t) info.st_size;
    }

    bool contains (std::uint64_t offset, std::uint64_t size) const
    {
        return offset <= length && size <= length - offset;
    }

    bool read (std::uint64_t offset, void* buffer, std::uint64_t size) const
    {
        if (! contains (offset, size))
            return false;

        return (bool) readAt (fd, {}, offset, buffer, size);
    }

    template <typename Record>
    bool readArray (std::uint64_t offset, std::uint64_t count, std::vector<Record>& records) const
    {
        // Bounding the count before resize keeps both the allocation and the byte count within the
        // file's size.
        if (count > length / sizeof (Record))
            return false;

        records.resize (count);
        return read (offset, records.data(), count * sizeof (Record));
    }

private:
    int fd;
    std::uint64_t length = 0;
};

bool isElf64 (const Elf64_Ehdr& header)
{
    // The section entry size must match so the table can be read straight into an array of
    // Elf64_Shdr.
    return std::memcmp (header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64
        && header.e_shentsize == sizeof (Elf64_Shdr);
}

bool isFunction (const Elf64_Sym& symbol)
{
    const auto type = ELF64_ST_TYPE (symbol.st_info);
    // Undefined symbols are imports with no address in this file, so they are not counted as
    // functions.
    return (type == STT_FUNC || type == STT_GNU_IFUNC) && symbol.st_shndx != SHN_UNDEF;
}

bool isExported (const Elf64_Sym& symbol)
{
    const auto binding = ELF64_ST_BIND (symbol.st_info);
    const auto visibility = ELF64_ST_VISIBILITY (symbol.st_other);
    // Local bindings and hidden or internal visibility are excluded, so only names other objects
    // can bind to are kept.
    return (binding == STB_GLOBAL || binding == STB_WEAK) && (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

// One symbol table section with its names, both read whole and checked.
struct SymbolTable
{
    std::vector<Elf64_Sym> symbols;
    std::vector<char> text;

    bool read (const ElfFile& file, const std::vector<Elf64_Shdr>& sections, const Elf64_Shdr& table)
    {
        // sh_link indexes the string table, so it is checked against the section count before
        // sections[table.sh_link] is used.
        if (table.sh_entsize != sizeof (Elf64_Sym) || table.sh_link >= sections.size())
            return false;

        // A partial last entry is dropped by the division. For example, an sh_size of 100 gives 4
        // entries of 24 bytes, and 4 bytes are ignored.
        if (! file.readArray (table.sh_offset, table.sh_size / sizeof (Elf64_Sym), symbols))
            return false;

        const Elf64_Shdr& names = sections[table.sh_link];
        return names.sh_type == SHT_STRTAB && file.readArray (names.sh_offset, names.sh_size, text);
    }

    /** The symbol's name, or empty when its offset or terminator lies outside the names. */
    std::string_view nameOf (const Elf64_Sym& symbol) const
    {
        if (symbol.st_name >= text.size())
            return {};

        const char* start = text.data() + symbol.st_name;
        // The search is limited to the bytes after the name's start, so a last name with no
        // terminator is refused instead of read past the table.
        const auto* end = static_cast<const char*> (std::memchr (start, 0, text.size() - symbol.st_name));
        if (end == nullptr)
            return {};

        return { start, (std::size_t) (end - start) };
    }
};

bool searchTable (const ElfFile& file, const std::vector<Elf64_Shdr>& sections, const Elf64_Shdr& section,
                  std::uint64_t linkAddress, ElfSymbolTable::Function& function)
{
    SymbolTable table;
    if (! table.read (file, sections, section))
        return false;

    for (const auto& symbol : table.symbols)
    {
        // This matches a half-open range [st_value, st_value + st_size), written as a subtraction
        // so it cannot overflow. With st_value 0x1000 and st_size 0x20, 0x101f matches and 0x1020
        // does not; a symbol of size 0 never matches.
        if (! isFunction (symbol) || linkAddress < symbol.st_value || linkAddress - symbol.st_value >= symbol.st_size)
            continue;

        const auto name = table.nameOf (symbol);
        if (name.empty())
            continue;

        // The first named match in table order wins; a match with no name lets the search go on.
        function.name.assign (name);
        function.address = symbol.st_value;
        return true;
    }

    return false;
}

bool readSections (const ElfFile& file, Elf64_Ehdr& header, std::vector<Elf64_Shdr>& sections)
{
    return file.read (0, &header, sizeof (header)) && isElf64 (header)
        && file.readArray (header.e_shoff, header.e_shnum, sections);
}
} // namespace

bool ElfSymbolTable::findFunction (int descriptor, std::uint64_t linkAddress, Function& function)
{
    const ElfFile file (descriptor);

    Elf64_Ehdr header {};
    std::vector<Elf64_Shdr> sections;
    if (! readSections (file, header, sections))
        return false;

    // Every SYMTAB section is tried before any DYNSYM one. A table that cannot be read is skipped
    // rather than ending the search.
    for (const Elf64_Word wanted : { Elf64_Word (SHT_SYMTAB), Elf64_Word (SHT_DYNSYM) })
        for (const auto& section : sections)
            if (section.sh_type == wanted && searchTable (file, sections, section, linkAddress, function))
                return true;

    return false;
}

bool ElfSymbolTable::readExportedFunctions (int descriptor, std::vector<std::string>& names)
{
    names.clear();
    const ElfFile file (descriptor);

    Elf64_Ehdr header {};
    std::vector<Elf64_Shdr> sections;
    if (! readSections (file, header, sections))
        return false;

    // Only little-endian x86-64 shared objects are listed.
    if (header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN || header.e_machine != EM_X86_64)
        return false;

    for (const auto& section : sections)
    {
        if (section.sh_type != SHT_DYNSYM)
            continue;

        SymbolTable table;
        // This failure comes before anything is appended, so names stays empty.
        if (! table.read (file, sections, section))
            return false;

        for (const auto& symbol : table.symbols)
        {
            const auto name = table.nameOf (symbol);
            if (isFunction (symbol) && isExported (symbol) && ! name.empty())
                names.emplace_back (name);
        }

        // Only the first dynamic symbol table is read.
        return true;
    }

    // A shared object without a dynamic symbol table exports nothing.
    return true;
}
} // namespace Platform

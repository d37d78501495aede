/*
 * Measures how many bytes a 64-bit little-endian ELF image takes up in a file, counting from a
 * given byte offset. The measure is the furthest end among the header, the program header table,
 * the segments' file bytes, the section header table and the sections that hold file data.
 * ImageReader turns image-relative offsets into checked reads. Extent keeps the largest end it has
 * been given. The header is read and checked first, then segments and sections add their ends in
 * that order.
 */
#include "platform/ElfExtent.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform
{
namespace
{
// Each table is read whole before its entries are looked at, and every table must lie inside
// the image's file before it is read. The counts come from 16-bit fields, or, for the
// section count, from section 0's 64-bit sh_size: a table's size is checked against the file
// before anything is allocated for it.
class ImageReader
{
public:
    ImageReader (int descriptor, std::string fileName, std::uint64_t imageStart, std::uint64_t fileLength)
        : fd (descriptor), name (std::move (fileName)), start (imageStart), length (fileLength)
    {}

    Failure failure (const std::string& why) const
    {
        // The byte position is named only for an image that does not start at 0.
        return { name + " is not a whole ELF image" + (start != 0 ? " at byte " + std::to_string (start) : "") + ": "
                 + why };
    }

    // Whether [offset, offset + size) of the image lies inside the file.
    bool fits (std::uint64_t offset, std::uint64_t size) const
    {
        // This cannot wrap because measure refuses an offset past the file's length before any
        // reader exists.
        const auto available = length - start;
        // Comparing size with the space that remains, instead of computing offset + size, cannot
        // overflow. For example, with 100 bytes available, offset 90 and size 20, the check is 20
        // <= 10, which is false.
        return offset <= available && size <= available - offset;
    }

    Result<void> read (std::uint64_t offset, void* buffer, std::uint64_t size, const char* what) const
    {
        if (! fits (offset, size))
            return failure (std::string (what) + " lies beyond the end of the file (truncated?)");

        // Reads use the absolute position, while callers pass offsets relative to the image's
        // start.
        return readAt (fd, name, start + offset, buffer, size);
    }

    template <typename Entry>
    Result<void> readTable (std::uint64_t offset, std::uint64_t count, std::vector<Entry>& entries,
                            const char* what) const
    {
        // The count is bounded before resize, so a count forged in the file cannot force a huge
        // allocation, and count * sizeof (Entry) on the next lines cannot overflow.
        if (count > (length - start) / sizeof (Entry))
            return failure (std::string (what) + " lies beyond the end of the file (truncated?)");

        entries.resize (count);
        return read (offset, entries.data(), count * sizeof (Entry), what);
    }

private:
    int fd;
    std::string name;
    std::uint64_t start;
    std::uint64_t length;
};

// The furthest end seen so far; a part whose end overflows or leaves the file refuses it.
class Extent
{
public:
    explicit Extent (const ImageReader& imageReader) : reader (imageReader) {}

    Result<void> cover (std::uint64_t offset, std::uint64_t size, const std::string& what)
    {
        if (! reader.fits (offset, size))
            return reader.failure (what + " lies beyond the end of the file (truncated?)");

        // Since fits passed, offset + size is at most the space available and cannot wrap.
        end = std::max (end, offset + size);
        return {};
    }

    std::uint64_t value() const { return end; }

private:
    const ImageReader& reader;
    std::uint64_t end = 0;
};

Result<void> checkHeader (const ImageReader& reader, const Elf64_Ehdr& header)
{
    if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0)
        return reader.failure ("no ELF signature");
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return reader.failure ("not a 64-bit little-endian image");
    if (header.e_ehsize != sizeof (Elf64_Ehdr))
        return reader.failure ("its header size is " + std::to_string (header.e_ehsize));
    // Entry sizes matter only when the matching table is present.
    if (header.e_phnum != 0 && header.e_phentsize != sizeof (Elf64_Phdr))
        return reader.failure ("its program header size is " + std::to_string (header.e_phentsize));
    if (header.e_shoff != 0 && header.e_shentsize != sizeof (Elf64_Shdr))
        return reader.failure ("its section header size is " + std::to_string (header.e_shentsize));
    // With PN_XNUM the real count lives in section 0, which is not followed here, so the image is
    // refused.
    if (header.e_phnum == PN_XNUM)
        return reader.failure ("it uses an extended program header count");
    return {};
}

Result<void> coverSegments (const ImageReader& reader, const Elf64_Ehdr& header, Extent& extent)
{
    if (header.e_phnum == 0)
        return {};

    std::vector<Elf64_Phdr> segments;
    if (auto read = reader.readTable (header.e_phoff, header.e_phnum, segments, "the program header table"); ! read)
        return read;
    if (auto covered = extent.cover (header.e_phoff, header.e_phnum * sizeof (Elf64_Phdr), "the program header table");
        ! covered)
        return covered;

    for (std::size_t i = 0; i < segments.size(); ++i)
        if (auto covered = extent.cover (segments[i].p_offset, segments[i].p_filesz, "segment " + std::to_string (i));
            ! covered)
            return covered;
    return {};
}

Result<void> coverSections (const ImageReader& reader, const Elf64_Ehdr& header, Extent& extent)
{
    if (header.e_shoff == 0)
        return {};

    // With more sections than the header's field holds, the count is section 0's size.
    std::uint64_t count = header.e_shnum;
    // An e_shnum of 0 with a section table present means the count is held in section 0's sh_size.
    if (count == 0)
    {
        Elf64_Shdr first {};
        if (auto read = reader.read (header.e_shoff, &first, sizeof (first), "the section header table"); ! read)
            return read;
        count = first.sh_size;
        if (count == 0)
            return reader.failure ("its section header table has no entries");
    }

    std::vector<Elf64_Shdr> sections;
    if (auto read = reader.readTable (header.e_shoff, count, sections, "the section header table"); ! read)
        return read;
    if (auto covered = extent.cover (header.e_shoff, count * sizeof (Elf64_Shdr), "the section header table");
        ! covered)
        return covered;

    // NOBITS and NULL sections take up no bytes in the file, so their offset and size are ignored.
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].sh_type != SHT_NOBITS && sections[i].sh_type != SHT_NULL)
            if (auto covered = extent.cover (sections[i].sh_offset, sections[i].sh_size,
                                             "section " + std::to_string (i));
                ! covered)
                return covered;
    return {};
}
} // namespace

Result<std::uint64_t> ElfExtent::measure (int descriptor, const std::string& name, std::uint64_t offset)
{
    struct stat info = {};
    if (::fstat (descriptor, &info) != 0)
        return Failure { "cannot read " + name + ": " + std::strerror (errno), errno };
    if (! S_ISREG (info.st_mode))
        return Failure { name + " is not a regular file" };

    const auto length = (std::uint64_t) info.st_size;
    // An offset equal to the length gets past this check but then fails the header-size check
    // below.
    if (offset > length)
        return Failure { name + " is not a whole ELF image at byte " + std::to_string (offset) + ": the file has only "
                         + std::to_string (length) + " bytes" };

    const ImageReader reader (descriptor, name, offset, length);
    Elf64_Ehdr header {};
    if (! reader.fits (0, sizeof (header)))
        return reader.failure ("it is shorter than an ELF header");
    if (auto read = reader.read (0, &header, sizeof (header), "the ELF header"); ! read)
        return read.failure();
    if (auto checked = checkHeader (reader, header); ! checked)
        return checked.failure();

    Extent extent (reader);
    // The header is covered first, so an image with neither table still measures at least sizeof
    // (Elf64_Ehdr) bytes.
    if (auto covered = extent.cover (0, sizeof (header), "the ELF header"); ! covered)
        return covered.failure();
    if (auto covered = coverSegments (reader, header, extent); ! covered)
        return covered.failure();
    if (auto covered = coverSections (reader, header, extent); ! covered)
        return covered.failure();
    // The result is relative to the offset. For example, a 64-byte header, a segment at 0 of 4096
    // bytes, and 10 section headers at 8000 (10 × 64 = 640 bytes) give 8640.
    return extent.value();
}

Result<std::uint64_t> ElfExtent::measure (const std::string& path, std::uint64_t offset)
{
    const auto opened = openRegularFile (path);
    if (! opened)
        return opened.failure();

    // The descriptor is closed whether the measure succeeds or fails.
    auto measured = measure (opened.value(), path, offset);
    ::close (opened.value());
    return measured;
}
} // namespace Platform

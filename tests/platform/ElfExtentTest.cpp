// Measuring one ELF image from its headers: a file the linker wrote measures exactly its
// size, a file with anything behind the image measures the image alone (and an image placed
// behind another measures from its own start), and a cut, foreign or malformed file is
// refused with a reason instead of a guessed boundary.
#include "platform/ElfExtent.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>

namespace
{
// Reads the whole file as raw bytes, so images can be joined, cut and patched as strings.
std::string readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::filesystem::path writeBytes (const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before any measurement reads it.
    std::ofstream (path, std::ios::binary | std::ios::trunc).write (bytes.data(), (std::streamsize) bytes.size());
    return path;
}

class ElfExtentTest : public ::testing::Test
{
protected:
    // A real shared object built by clang++-14 with the mini-plugins' flags, built once.
    static const std::filesystem::path& library()
    {
        // Both statics live for the whole process, so the library is compiled once and shared by
        // every test in the suite.
        static TestSupport::TemporaryFolder libraryFolder { "elf-extent-library" };
        static const std::filesystem::path built = [] {
            const auto source = libraryFolder.write (
                "gain.cpp",
                "extern \"C\" __attribute__ ((visibility (\"default\"))) float gain (float x) "
                "{ return 0.5f * x; }\nstatic int table[4096] = { 1 };\n"
                "extern \"C\" __attribute__ ((visibility (\"default\"))) int entry (int i) "
                "{ return table[i]; }\n");
            const auto output = libraryFolder.path() / "Gain.so";
            const auto result = TestSupport::buildSound ({ { source }, {}, {}, output });
            EXPECT_EQ (result.exitCode, 0) << result.output;
            return output;
        }();
        return built;
    }

    // Each case is written to a new numbered file (case1, case2, …) so cases never overwrite one
    // another. The function checks that measurement fails and that the reason names the file, then
    // returns the reason for the caller to inspect.
    std::string measureError (const std::string& bytes, std::uint64_t offset = 0)
    {
        const auto path = writeBytes (folder.path() / ("case" + std::to_string (++cases)), bytes);
        const auto measured = Platform::ElfExtent::measure (path.string(), offset);
        // The value is only read when measurement unexpectedly succeeded, to show the wrong size
        // in the failure message.
        EXPECT_FALSE (measured) << "measured " << (measured ? measured.value() : 0) << " bytes";
        EXPECT_NE (measured.error().find (path.string()), std::string::npos) << measured.error();
        return measured.error();
    }

    TestSupport::TemporaryFolder folder { "elf-extent" };
    int cases = 0;
};

TEST_F (ElfExtentTest, AFileTheLinkerWroteMeasuresExactlyItsSize)
{
    const auto stripped = folder.path() / "Stripped.so";
    std::filesystem::copy_file (library(), stripped);
    const auto strip = TestSupport::runTool ({ "strip", "--strip-all", stripped.string() });
    ASSERT_EQ (strip.exitCode, 0) << strip.output;

    // These are four linker-written files: the built library, its stripped copy, the child test
    // program and the running test binary itself.
    for (const auto& path : { library(), stripped, std::filesystem::path (VEMRA_TEST_CHILD_PROGRAM),
                              std::filesystem::read_symlink ("/proc/self/exe") })
    {
        const auto measured = Platform::ElfExtent::measure (path.string());
        ASSERT_TRUE (measured) << measured.error();
        EXPECT_EQ (measured.value(), std::filesystem::file_size (path)) << path;
    }
    // Stripping shrinks the file, so equal results for both files show the size comes from each
    // file's own headers.
    EXPECT_LT (std::filesystem::file_size (stripped), std::filesystem::file_size (library()));
}

TEST_F (ElfExtentTest, BytesBehindAnImageAreNotPartOfItAndASecondImageMeasuresFromItsOwnStart)
{
    const auto image = readBytes (library());
    const auto child = readBytes (VEMRA_TEST_CHILD_PROGRAM);
    const std::string record (152, '\x7f');

    // The layout of an exported plug-in: one image, another behind it, then a record.
    const auto joined = writeBytes (folder.path() / "Joined.so", image + child + record);
    const auto first = Platform::ElfExtent::measure (joined.string());
    ASSERT_TRUE (first) << first.error();
    EXPECT_EQ (first.value(), image.size());

    // Starting at the first image's size lands on the second image's header, and the measurement
    // covers only the second image.
    const auto second = Platform::ElfExtent::measure (joined.string(), first.value());
    ASSERT_TRUE (second) << second.error();
    EXPECT_EQ (second.value(), child.size());

    // The record behind both is no image.
    EXPECT_NE (measureError (image + child + record, image.size() + child.size()).find ("no ELF signature"),
               std::string::npos);
    // An offset one byte past the end of the file is refused, and the reason says how many bytes
    // the file only has.
    EXPECT_NE (measureError (image, image.size() + 1).find ("only"), std::string::npos);
}

TEST_F (ElfExtentTest, ACopyCutShortAnywhereIsRefusedAsTruncated)
{
    const auto image = readBytes (library());
    ASSERT_GT (image.size(), 8192u);

    Elf64_Ehdr header {};
    std::memcpy (&header, image.data(), sizeof (header));
    // e_shoff is where the section header table starts. Cutting ten bytes past it leaves the table
    // incomplete.
    const auto lastSectionStart = (std::size_t) header.e_shoff;

    // Cut inside the header, in the middle, inside the section header table and one byte short.
    for (const std::size_t kept :
         { std::size_t (0), std::size_t (40), image.size() / 2, lastSectionStart + 10, image.size() - 1 })
    {
        const auto error = measureError (image.substr (0, kept));
        EXPECT_TRUE (error.find ("truncated") != std::string::npos || error.find ("shorter") != std::string::npos)
            << "kept " << kept << ": " << error;
    }

    // A copy cut short and followed by another image is still refused: the second image
    // does not stand in for the first one's missing bytes unless it reaches as far.
    const auto cutThenMore = image.substr (0, image.size() - 100) + std::string (50, '\0');
    measureError (cutThenMore);
}

TEST_F (ElfExtentTest, AForeignOrMalformedImageIsRefusedWithItsReason)
{
    const auto image = readBytes (library());
    // replace keeps the length when overwriting, so each patched copy differs from the image only
    // in the given bytes.
    const auto patched = [&] (std::size_t at, const std::string& bytes) {
        auto copy = image;
        copy.replace (at, bytes.size(), bytes);
        return copy;
    };
    // The low byte is written first, as a little-endian header field stores it.
    const auto le16 = [] (std::uint16_t value) { return std::string { char (value & 0xff), char (value >> 8) }; };
    const auto le64 = [] (std::uint64_t value) {
        std::string bytes (8, '\0');
        std::memcpy (bytes.data(), &value, 8);
        return bytes;
    };

    Elf64_Ehdr header {};
    std::memcpy (&header, image.data(), sizeof (header));
    Elf64_Shdr lastSection {};
    // This is the offset of the last entry in the section header table. For example, with 30
    // sections it lies 29 × 64 bytes past e_shoff.
    const auto lastSectionAt = header.e_shoff + (header.e_shnum - 1u) * sizeof (Elf64_Shdr);
    std::memcpy (&lastSection, image.data() + lastSectionAt, sizeof (lastSection));

    const struct
    {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        { "a text file", "#!/bin/sh\necho this is not a library\n" + std::string (100, ' '), "no ELF signature" },
        { "a 32-bit image", patched (EI_CLASS, std::string (1, ELFCLASS32)), "64-bit little-endian" },
        { "a big-endian image", patched (EI_DATA, std::string (1, ELFDATA2MSB)), "64-bit little-endian" },
        { "a wrong section header size", patched (offsetof (Elf64_Ehdr, e_shentsize), le16 (40)),
          "section header size" },
        { "a wrong program header size", patched (offsetof (Elf64_Ehdr, e_phentsize), le16 (32)),
          "program header size" },
        { "a section table far outside", patched (offsetof (Elf64_Ehdr, e_shoff), le64 (~std::uint64_t (0) - 8)),
          "section header table" },
        { "a program table far outside", patched (offsetof (Elf64_Ehdr, e_phoff), le64 (std::uint64_t (1) << 62)),
          "program header table" },
        { "a section whose end overflows",
          patched (lastSectionAt + offsetof (Elf64_Shdr, sh_size),
                   le64 (~std::uint64_t (0) - lastSection.sh_offset + 2)),
          "section " },
    };

    for (const auto& entry : cases)
    {
        const auto error = measureError (entry.bytes);
        EXPECT_NE (error.find (entry.reason), std::string::npos) << entry.what << ": " << error;
    }
}

TEST_F (ElfExtentTest, OnlyARegularFileIsRead)
{
    // The folder itself is a directory, so it is refused before anything is read from it.
    const auto measured = Platform::ElfExtent::measure (folder.path().string());
    ASSERT_FALSE (measured);
    EXPECT_NE (measured.error().find ("not a regular file"), std::string::npos) << measured.error();

    // A missing file is refused with a reason that still names the path asked for.
    const auto missing = Platform::ElfExtent::measure ((folder.path() / "missing.so").string());
    ASSERT_FALSE (missing);
    EXPECT_NE (missing.error().find ("missing.so"), std::string::npos) << missing.error();
}
} // namespace

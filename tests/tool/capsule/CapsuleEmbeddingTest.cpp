// The section sources the tool writes: their exact text, where the bytes go, and the text a
// failed write is reported with. That real compilers and linkers accept them is shown in
// EmbeddedSectionTest.cpp.
#include "tool/capsule/CapsuleEmbedding.h"

#include "CapsuleTestHelpers.h"

#include <gtest/gtest.h>

using CapsuleTests::blockOf;
using CapsuleTests::readFile;
using ToolTests::asFile;
using ToolTests::failureOf;

namespace
{
// Writes the C++ section source into a fresh folder and returns its text; the symbol defaults to
// the source bundle's name.
std::string sectionSourceFor (const std::string& bytes, bool marker, const char* symbol = "vemra_source_bundle")
{
    TestSupport::TemporaryFolder folder ("tarpo-embed");
    const auto output = folder.path() / "source.cpp";
    const auto block = blockOf (bytes);
    Tarpo::writeCapsuleSource (Tarpo::viewOf (block), asFile (output), symbol, marker);
    return readFile (output);
}

// The expected opening: one SECTION attribute per platform branch, then the array's head. ELF also
// asks for retain and hidden visibility, and Mach-O names a segment and a section.
const std::string sourceHead =
    "#if defined(_WIN32)\n"
    "#define SECTION __attribute__((section(\".vsrc\"),used))\n"
    "#elif defined(__ELF__)\n"
    "#define SECTION __attribute__((section(\".vsrc\"),used,retain,visibility(\"hidden\")))\n"
    "#else\n"
    "#define SECTION __attribute__((section(\"__VEMRA,__source\"),used,visibility(\"hidden\")))\n"
    "#endif\n"
    "extern \"C\" SECTION const unsigned char vemra_source_bundle[] = {\n";
} // namespace

TEST (TarpoCapsuleEmbedding, WritesTheBytesAsADecimalArrayClosedByAZeroByte)
{
    // Each byte is written unsigned in decimal, so 0xff becomes 255. An empty capsule still gets
    // the closing zero, so the array is never empty.
    EXPECT_EQ (sectionSourceFor ("\x01\x02\xff", false), sourceHead + "1,2,255,0};\n");
    EXPECT_EQ (sectionSourceFor ("", false), sourceHead + "0};\n");
}

// A newline follows every 32nd byte. 32 bytes give one full line and then the closing 0 on its own
// line; 65 bytes give two full lines with the 65th byte next to the zero.
TEST (TarpoCapsuleEmbedding, BreaksTheArrayAfterEvery32ndByte)
{
    std::string line;
    for (int i = 0; i < 32; ++i)
        line += "7,";

    EXPECT_EQ (sectionSourceFor (std::string (32, '\x07'), false), sourceHead + line + "\n0};\n");
    EXPECT_EQ (sectionSourceFor (std::string (65, '\x07'), false), sourceHead + line + "\n" + line + "\n7,0};\n");
}

TEST (TarpoCapsuleEmbedding, PutsTheMarkerInItsOwnSectionsUnderTheGivenSymbol)
{
    // The marker braces {} are the bytes 123 and 125.
    const auto text = sectionSourceFor ("{}", true, "vemra_tarpo_marker");
    EXPECT_NE (text.find ("section(\".vmark\"),used))\n"), std::string::npos);
    EXPECT_NE (text.find ("section(\".vmark\"),used,retain,"), std::string::npos);
    EXPECT_NE (text.find ("section(\"__VEMRA,__marker\")"), std::string::npos);
    EXPECT_NE (text.find ("const unsigned char vemra_tarpo_marker[] = {\n123,125,0};\n"), std::string::npos);
    // With the marker flag set, every branch uses .vmark or __VEMRA,__marker, and no vsrc text is
    // left anywhere.
    EXPECT_EQ (text.find ("vsrc"), std::string::npos);
}

TEST (TarpoCapsuleEmbedding, WritesTheDataFileAndAnAssemblySourceThatEscapesItsPath)
{
    TestSupport::TemporaryFolder folder ("tarpo-embed");
    // The build folder's name holds UTF-8 bytes, a quote and a backslash, so the path in the
    // assembly must be escaped.
    const auto build = folder.path() / "Kl\xc3\xa4nge \"a\\b\"";
    std::filesystem::create_directories (build);
    const auto block = blockOf (std::string ("capsule\0bytes", 13));

    // The bytes go to a source.bin file beside the .s, and the assembly pulls them in with
    // .incbin. The returned file is the assembly itself.
    const auto assembly = Tarpo::writeSectionAssembly (Tarpo::viewOf (block), asFile (build / "source.s"), false);

    EXPECT_EQ (assembly, asFile (build / "source.s"));
    EXPECT_EQ (readFile (build / "source.bin"), std::string ("capsule\0bytes", 13));
    // In the .incbin string, UTF-8 bytes become octal escapes and the quote and backslash are
    // preceded by a backslash. One zero byte follows the data, and an empty .note.GNU-stack
    // section ends the file.
    EXPECT_EQ (readFile (build / "source.s"),
               ".section .vsrc,\"aR\",@progbits\n"
               ".globl vemra_source_bundle\n"
               ".hidden vemra_source_bundle\n"
               "vemra_source_bundle:\n"
               ".incbin \""
                   + folder.path().string()
                   + "/Kl\\303\\244nge \\\"a\\\\b\\\"/source.bin\"\n"
                     ".byte 0\n"
                     ".section .note.GNU-stack,\"\",@progbits\n");

    Tarpo::writeSectionAssembly (Tarpo::viewOf (block), asFile (build / "marker.s"), true);
    const auto marker = readFile (build / "marker.s");
    // Searching from 60 skips the first two line ends, at 30 and 56, so only the first three lines
    // are compared.
    EXPECT_EQ (marker.substr (0, marker.find ('\n', 60)),
               ".section .vmark,\"aR\",@progbits\n.globl vemra_tarpo_marker\n.hidden vemra_tarpo_marker");
    // The marker's data file is marker.bin, named after the .s file it serves.
    EXPECT_NE (marker.find ("/marker.bin\"\n"), std::string::npos);
}

TEST (TarpoCapsuleEmbedding, WritesACppSourceWhoseTopLevelAsmIncludesTheDataFileBesideIt)
{
    TestSupport::TemporaryFolder folder ("tarpo-embed");
    const auto build = folder.path() / "Kl\xc3\xa4nge \"a\\b\" ?\?=";
    std::filesystem::create_directories (build);
    const auto block = blockOf (std::string ("capsule\0bytes", 13));

    // The same directives as the .s file, wrapped in a top-level asm statement. pushsection and
    // popsection give the compiler back the section it was in.
    Tarpo::writeIncbinCapsuleSource (Tarpo::viewOf (block), asFile (build / "source.cpp"), false);

    // The assembler's escapes (\303, \", \\) are escaped once more for the C++ literal.
    EXPECT_EQ (readFile (build / "source.bin"), std::string ("capsule\0bytes", 13));
    EXPECT_EQ (readFile (build / "source.cpp"),
               "asm (\".pushsection .vsrc,\\\"aR\\\",@progbits\\n\"\n"
               "     \".globl vemra_source_bundle\\n\"\n"
               "     \".hidden vemra_source_bundle\\n\"\n"
               "     \"vemra_source_bundle:\\n\"\n"
               "     \".incbin \\\""
                   + folder.path().string()
                   + "/Kl\\\\303\\\\244nge \\\\\\\"a\\\\\\\\b\\\\\\\" \\?\\?=/source.bin\\\"\\n\"\n"
                     "     \".byte 0\\n\"\n"
                     "     \".popsection\\n\"\n"
                     "     \".pushsection .note.GNU-stack,\\\"\\\",@progbits\\n\"\n"
                     "     \".popsection\\n\");\n");

    Tarpo::writeIncbinCapsuleSource (Tarpo::viewOf (block), asFile (build / "marker.cpp"), true);
    const auto marker = readFile (build / "marker.cpp");
    EXPECT_NE (marker.find (".pushsection .vmark,"), std::string::npos);
    EXPECT_NE (marker.find ("\".globl vemra_tarpo_marker\\n\""), std::string::npos);
    EXPECT_NE (marker.find ("/marker.bin\\\""), std::string::npos);
}

TEST (TarpoCapsuleEmbedding, AnIncbinSourceWhoseDataFileCannotBeReplacedLeavesThePreviousSource)
{
    TestSupport::TemporaryFolder folder ("tarpo-embed");
    const auto previous = blockOf ("previous"), next = blockOf ("next");
    const auto output = folder.path() / "source.cpp";
    // A first, successful write leaves source.cpp and source.bin in place.
    Tarpo::writeIncbinCapsuleSource (Tarpo::viewOf (previous), asFile (output), false);
    const auto previousSource = readFile (output);
    std::filesystem::remove (folder.path() / "source.bin");
    // Replacing source.bin with a folder that holds a file makes the data file impossible to
    // replace.
    folder.write ("source.bin/kept", "");

    EXPECT_EQ (failureOf ([&] { Tarpo::writeIncbinCapsuleSource (Tarpo::viewOf (next), asFile (output), false); }),
               "Could not write capsule source");
    // The previous source stays byte for byte, and the folder in the way is left untouched.
    EXPECT_EQ (readFile (output), previousSource);
    EXPECT_TRUE (std::filesystem::exists (folder.path() / "source.bin" / "kept"));
    // Only source.cpp and the source.bin folder remain in the folder, so no staging file is left.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder.path()), {}), 2) << "no staging file is left";

    // A missing parent folder fails with the same text.
    EXPECT_EQ (failureOf ([&] {
                   Tarpo::writeIncbinCapsuleSource (Tarpo::viewOf (next),
                                                    asFile (folder.path() / "missing" / "source.cpp"), false);
               }),
               "Could not write capsule source");
}

// The failure text names the step. A missing folder fails while staging; a folder in place of
// taken.bin fails while staging; a folder where the .s should go fails only when the assembly is
// written.
TEST (TarpoCapsuleEmbedding, ReportsEachFileItCouldNotWrite)
{
    TestSupport::TemporaryFolder folder ("tarpo-embed");
    const auto block = blockOf ("bytes");
    const auto bytes = Tarpo::viewOf (block);
    const auto missing = folder.path() / "missing";
    std::filesystem::create_directories (folder.path() / "taken.bin");
    std::filesystem::create_directories (folder.path() / "folder.s");

    EXPECT_EQ (failureOf ([&] { Tarpo::writeCapsuleSource (bytes, asFile (missing / "source.cpp"), "s", false); }),
               "Could not write capsule source");
    EXPECT_EQ (failureOf ([&] { Tarpo::writeSectionAssembly (bytes, asFile (missing / "source.s"), false); }),
               "Could not stage binary source section");
    EXPECT_EQ (failureOf ([&] { Tarpo::writeSectionAssembly (bytes, asFile (folder.path() / "taken.s"), false); }),
               "Could not stage binary source section");
    EXPECT_EQ (failureOf ([&] { Tarpo::writeSectionAssembly (bytes, asFile (folder.path() / "folder.s"), false); }),
               "Could not write binary section assembly");
    // Failed writes never create the missing folder and leave the taken.bin folder where it was.
    EXPECT_FALSE (std::filesystem::exists (missing));
    EXPECT_TRUE (std::filesystem::is_directory (folder.path() / "taken.bin"));
}

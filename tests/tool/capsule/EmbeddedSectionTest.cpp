// Real binaries carry a capsule: the tool's section sources are built by real toolchains
// (clang++-14 and g++ into ELF shared objects from each ELF form, MinGW-w64 into a PE DLL,
// clang for macOS into Mach-O objects, and a universal file assembled here from two of
// those), and each capsule is found where the platform's own tools say the section lies, read back and
// recovered into the very files that were packed.
#include "tool/capsule/BinarySection.h"
#include "tool/capsule/CapsuleEmbedding.h"
#include "tool/capsule/SectionNames.h"
#include "tool/capsule/SourceCapsule.h"
#include "tool/files/FileHelpers.h"
#include "tool/project/ProjectRecovery.h"

#include "CapsuleTestHelpers.h"
#include "SectionImages.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace CapsuleTests;
using ToolTests::asFile;

namespace
{
// Checks the capsule in binaries built by real toolchains. The project is packed once per suite
// into a static Sources, made in SetUpTestSuite and deleted in TearDownTestSuite. Its capsule and
// marker are written as C++, assembly and incbin sources. Each Toolchain case builds a binary from
// those sources and compares findBinarySection's offset and size for both sections with what
// readelf, MinGW objdump or llvm-readobj print. It then checks that the section bytes begin with
// the packed bytes and a NUL, and that recovery writes back exactly the packed files. Further
// tests cover GNU_STACK, a universal file and an ELF object with 70,000 sections.
enum class Format
{
    elf,
    pe,
    machO
};

struct Location
{
    // A byte offset from the start of the file and a byte count, in the same terms the platform
    // tools print.
    std::uint64_t offset = 0, size = 0;
};

// A sound project packed once, its capsule and marker written as every kind of section
// source, in a folder whose name needs escaping in an assembler string.
class Sources
{
public:
    Sources()
    {
        // The file names use non-ASCII letters and a space, and one file holds every byte value.
        // Recovery must carry all of these through unchanged.
        tree.addProjectFile ("MySound.v", "struct MySound : Sound { void process() { out = in; } };\n");
        tree.addProjectFile ("Kl\xc3\xa4nge/Gr\xc3\xbc\xc3\x9f"
                             "e.h",
                             "// non-ASCII names travel too\n");
        tree.addProjectFile ("data/every byte.bin", everyByte());
        tree.addSdkFile ("vemra.h", "#pragma once\nnamespace vemra {}\n");
        capsule = tree.pack();

        std::filesystem::create_directories (folder());
        const auto bytes = Tarpo::viewOf (capsule);
        const auto markerBytes = Tarpo::viewOf (marker);
        // Each kind of section source is written twice, once for the capsule and once for the
        // marker, so any toolchain case can pick matching pairs.
        Tarpo::writeCapsuleSource (bytes, asFile (folder() / "capsule.cpp"), Tarpo::sourceSymbolName, false);
        Tarpo::writeCapsuleSource (markerBytes, asFile (folder() / "marker.cpp"), Tarpo::markerSymbolName, true);
        Tarpo::writeSectionAssembly (bytes, asFile (folder() / "capsule.s"), false);
        Tarpo::writeSectionAssembly (markerBytes, asFile (folder() / "marker.s"), true);
        Tarpo::writeIncbinCapsuleSource (bytes, asFile (folder() / "incbin-capsule.cpp"), false);
        Tarpo::writeIncbinCapsuleSource (markerBytes, asFile (folder() / "incbin-marker.cpp"), true);
        write ("entry.cpp", "extern \"C\" int vemraEntry() { return 1; }\n");
        // Includes both C sources into one translation unit for the Mach-O objects. The #undef
        // drops the SECTION macro that capsule.cpp leaves defined, so marker.cpp's own definition
        // does not clash with it.
        write ("both.cpp", "#include \"capsule.cpp\"\n#undef SECTION\n#include \"marker.cpp\"\n");
    }

    // The folder name holds an umlaut, double quotes and a backslash, so every generated source
    // must escape its paths correctly.
    std::filesystem::path folder() const { return work.path() / "Kl\xc3\xa4nge \"live\" \\ build"; }
    std::filesystem::path path (const std::string& name) const { return folder() / name; }

    /** The files the recovery must give back: the packed project and SDK and the manifest. */
    std::map<std::string, std::string> packedFiles() const
    {
        std::map<std::string, std::string> files;
        for (auto& [path, bytes] : filesBelow (tree.project()))
            files["project/" + path] = bytes;
        for (auto& [path, bytes] : filesBelow (tree.sdk()))
            files["sdk/" + path] = bytes;
        files["manifest.json"] = readFile (tree.root() / "updated-manifest.json");
        return files;
    }

    juce::MemoryBlock capsule;
    // The length is given explicitly because the 18-character JSON text plus its trailing NUL make
    // 19 bytes, and a string built from the literal alone would stop at the NUL.
    const juce::MemoryBlock marker = blockOf (std::string ("{\"session\":\"live\"}\0", 19));

private:
    static std::string everyByte()
    {
        std::string bytes;
        // Bytes 0 to 255, so no byte value can be lost or translated in the embedded data.
        for (int i = 0; i < 256; ++i)
            bytes += (char) i;
        return bytes;
    }

    void write (const std::string& name, const std::string& text) const
    {
        // Binary mode keeps the text exactly as given, with no newline translation.
        std::ofstream (path (name), std::ios::binary) << text;
    }

    SourceTree tree;
    TestSupport::TemporaryFolder work { "tarpo-embedded" };
};

std::string run (const std::vector<std::string>& command)
{
    // A nonzero exit is recorded as a test failure along with the tool's output, but the output is
    // still returned.
    const auto result = TestSupport::runTool (command);
    EXPECT_EQ (result.exitCode, 0) << command[0] << ": " << result.output;
    return result.output;
}

// The mini-plugin link of the product: position-independent, unused sections collected,
// the section symbols kept.
std::vector<std::string> elfLink (const std::string& compiler, const std::vector<std::string>& inputs,
                                  const std::filesystem::path& output)
{
    // --undefined keeps both section symbols alive through --gc-sections, and -Werror turns any
    // warning in the generated sources into a build failure.
    std::vector<std::string> command { compiler,
                                       "-std=c++17",
                                       "-fPIC",
                                       "-fvisibility=hidden",
                                       "-O2",
                                       "-Wall",
                                       "-Wextra",
                                       "-Werror",
                                       "-shared",
                                       "-Wl,--gc-sections",
                                       "-Wl,--undefined=vemra_source_bundle",
                                       "-Wl,--undefined=vemra_tarpo_marker" };
    command.insert (command.end(), inputs.begin(), inputs.end());
    command.insert (command.end(), { "-o", output.string() });
    return command;
}

std::vector<std::string> machOCompile (const std::string& target, const Sources& sources,
                                       const std::filesystem::path& output)
{
    // Only compiles, never links: both.cpp becomes one object for the given Apple target.
    // -nostdinc++ keeps the host's C++ headers out of the search.
    return { "clang++-14",
             "-target",
             target,
             "-nostdinc++",
             "-std=c++17",
             "-O2",
             "-Wall",
             "-Wextra",
             "-Werror",
             "-c",
             sources.path ("both.cpp").string(),
             "-o",
             output.string() };
}

// The words that follow the section's name on the line of a tool's section table.
std::istringstream wordsAfter (const std::string& listing, const std::string& name)
{
    // Takes the first line that contains the name with a space on each side and returns the rest
    // of that line. If no line matches, it records a failure and returns an empty stream, so the
    // caller's Location keeps its zeros.
    std::istringstream lines (listing);
    for (std::string line; std::getline (lines, line);)
        if (const auto at = line.find (" " + name + " "); at != std::string::npos)
            return std::istringstream (line.substr (at + name.size() + 2));

    ADD_FAILURE() << name << " not listed in\n" << listing;
    return std::istringstream();
}

// readelf: Name Type Address Off Size.
Location locateWithReadelf (const std::filesystem::path& binary, const std::string& name)
{
    auto words = wordsAfter (run ({ "readelf", "-SW", binary.string() }), name);
    std::string type, address;
    Location location;
    // Type and address are read only to skip them. std::hex stays set after the first use, so both
    // the offset and the size are read as hex.
    words >> type >> address >> std::hex >> location.offset >> location.size;
    return location;
}

// objdump -h: Name Size VMA LMA "File off"; for a PE image the size is the virtual size.
Location locateWithObjdump (const std::filesystem::path& binary, const std::string& name)
{
    auto words = wordsAfter (run ({ "x86_64-w64-mingw32-objdump", "-h", binary.string() }), name);
    std::string vma, lma;
    Location location;
    // All four columns are hex, and only the size and the file offset are kept.
    words >> std::hex >> location.size >> vma >> lma >> location.offset;
    return location;
}

// llvm-readobj: a block per section with "Name: __source (...)", "Size: 0x..", "Offset: n".
Location locateWithReadobj (const std::filesystem::path& binary, const std::string& name)
{
    std::istringstream lines (run ({ "llvm-readobj-14", "--sections", binary.string() }));
    Location location;
    bool inSection = false;

    for (std::string line; std::getline (lines, line);)
    {
        // Each "Name: " line starts a new section block. The flag is set only when the wanted name
        // is followed by a space, so a longer name that begins with it does not match.
        if (line.find ("Name: ") != std::string::npos)
            inSection = line.find ("Name: " + name + " ") != std::string::npos;
        else if (inSection && line.find ("Size: ") != std::string::npos)
            location.size = std::stoull (line.substr (line.find ("Size: ") + 6), nullptr, 16);
        else if (inSection && line.find (" Offset: ") != std::string::npos)
            location.offset = std::stoull (line.substr (line.find (" Offset: ") + 9));
    }

    return location;
}

struct Toolchain
{
    const char* name;
    Format format;
    // Given the shared sources and the output path, returns the full command line that produces
    // the binary.
    std::function<std::vector<std::string> (const Sources&, const std::filesystem::path&)> build;
    const char* binaryName;
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo (const Toolchain& toolchain, std::ostream* out) { *out << toolchain.name; }

// Two compilers times three kinds of section source give the six ELF cases. They are followed by
// one PE DLL and two Mach-O objects, one per Apple CPU.
const Toolchain toolchains[] {
    { "ElfFromClangWithCSources", Format::elf,
      [] (const Sources& s, const std::filesystem::path& out) {
    return elfLink ("clang++-14", { s.path ("entry.cpp"), s.path ("capsule.cpp"), s.path ("marker.cpp") }, out);
     },
      "MySound.so" },
    { "ElfFromGccWithCSources", Format::elf,
      [] (const Sources& s, const std::filesystem::path& out) {
    return elfLink ("g++", { s.path ("entry.cpp"), s.path ("capsule.cpp"), s.path ("marker.cpp") }, out);
     },
      "MySound.so" },
    { "ElfFromClangWithAssembly", Format::elf,
      [] (const Sources& s, const std::filesystem::path& out) {
    return elfLink ("clang++-14", { s.path ("entry.cpp"), s.path ("capsule.s"), s.path ("marker.s") }, out);
     },
      "MySound.so" },
    { "ElfFromGccWithAssembly", Format::elf,
      [] (const Sources& s, const std::filesystem::path& out) {
    return elfLink ("g++", { s.path ("entry.cpp"), s.path ("capsule.s"), s.path ("marker.s") }, out);
     },
      "MySound.so" },
    { "ElfFromClangWithIncbinSources", Format::elf,
      [] (const Sources& s, const std::filesystem::path& out) {
    return elfLink ("clang++-14", { s.path ("entry.cpp"), s.path ("incbin-capsule.cpp"), s.path ("incbin-marker.cpp") },
                    out);
     },
      "MySound.so" },
    { "ElfFromGccWithIncbinSources", Format::elf,
      [] (const Sources& s, const std::filesystem::path& out) {
    return elfLink ("g++", { s.path ("entry.cpp"), s.path ("incbin-capsule.cpp"), s.path ("incbin-marker.cpp") }, out);
     },
      "MySound.so" },
    { "PeDllFromMinGw", Format::pe,
      [] (const Sources& s, const std::filesystem::path& out) -> std::vector<std::string> {
          // The DLL is linked from the C sources alone, with no section-collection flags.
          return { "x86_64-w64-mingw32-g++",
                   "-std=c++17",
                   "-O2",
                   "-Wall",
                   "-Wextra",
                   "-Werror",
                   "-shared",
                   s.path ("entry.cpp"),
                   s.path ("capsule.cpp"),
                   s.path ("marker.cpp"),
                   "-o",
                   out };
      },
      "MySound.dll" },
    { "MachOObjectForX86", Format::machO,
      [] (const Sources& s, const std::filesystem::path& out) { return machOCompile ("x86_64-apple-macos", s, out); },
      "MySound.o" },
    { "MachOObjectForArm", Format::machO,
      [] (const Sources& s, const std::filesystem::path& out) { return machOCompile ("arm64-apple-macos", s, out); },
      "MySound.o" },
    };

Location referenceLocation (Format format, const std::filesystem::path& binary, std::string_view section)
{
    switch (format)
    {
        case Format::elf: return locateWithReadelf (binary, std::string (section));
        case Format::pe: return locateWithObjdump (binary, std::string (section));
        case Format::machO: break;
    }
    // Mach-O uses its own section names, so llvm-readobj is asked for the Mach-O counterpart of
    // the requested section.
    return locateWithReadobj (binary,
                              std::string (section == Tarpo::sourceSectionName ? Tarpo::machOSourceSectionName
                                                                               : Tarpo::machOMarkerSectionName));
}

Location locationOf (Tarpo::ByteView file, Tarpo::ByteView section)
{
    // The offset is a pointer difference, which is only meaningful when the section view points
    // into the same buffer as the file view.
    return { (std::uint64_t) (section.data() - file.data()), section.size() };
}

void expectRecoveredByteForByte (const std::filesystem::path& binary, const Sources& sources,
                                 const TestSupport::TemporaryFolder& work)
{
    const auto destination = work.path() / "recovered" / "MySound";
    // Recovers into a fresh folder under the test's own work folder, then compares every file's
    // bytes and the manifest's class name.
    const auto manifest = Tarpo::recoverEmbeddedProject (asFile (binary), asFile (destination));

    EXPECT_EQ (filesBelow (destination), sources.packedFiles());
    EXPECT_EQ (manifest["name"], juce::var ("MySound"));
}
} // namespace

class TarpoEmbeddedSection : public ::testing::TestWithParam<Toolchain>
{
protected:
    // The sources are built once and shared by every case in the suite, because packing and
    // writing them is the same for all toolchains.
    static void SetUpTestSuite() { sources = new Sources(); }
    static void TearDownTestSuite()
    {
        delete sources;
        sources = nullptr;
    }

    static Sources* sources;
};

Sources* TarpoEmbeddedSection::sources = nullptr;

TEST_P (TarpoEmbeddedSection, FindsTheCapsuleWhereThePlatformToolsSeeItAndRecoversTheProject)
{
    const auto& toolchain = GetParam();
    TestSupport::TemporaryFolder work ("tarpo-fixture");
    const auto binary = work.path() / toolchain.binaryName;
    // run reports a failed build. The ASSERT stops the case before the reading steps if no binary
    // was produced.
    run (toolchain.build (*sources, binary));
    ASSERT_TRUE (std::filesystem::exists (binary));

    const auto file = Tarpo::readBinary (asFile (binary));
    const auto bytes = Tarpo::viewOf (file);
    const auto capsule = Tarpo::findBinarySection (bytes, Tarpo::sourceSectionName);
    const auto marker = Tarpo::findBinarySection (bytes, Tarpo::markerSectionName);

    for (auto [name, found] :
         { std::pair { Tarpo::sourceSectionName, capsule }, std::pair { Tarpo::markerSectionName, marker } })
    {
        SCOPED_TRACE (name);
        const auto reference = referenceLocation (toolchain.format, binary, name);
        const auto location = locationOf (bytes, found);
        // The offset must match the tools' offset exactly for every format.
        EXPECT_EQ (location.offset, reference.offset);

        // A PE section's raw data runs to the file alignment; the tools show its used size.
        if (toolchain.format == Format::pe)
            EXPECT_GE (location.size, reference.size);
        else
            EXPECT_EQ (location.size, reference.size);
    }

    // The section must begin with the packed bytes followed by a NUL. The substring takes one byte
    // more than the packed size so the NUL is part of the comparison.
    EXPECT_EQ (textOf ({ capsule.data(), capsule.size() }).substr (0, sources->capsule.getSize() + 1),
               textOf (sources->capsule) + '\0');
    EXPECT_EQ (textOf ({ marker.data(), marker.size() }).substr (0, sources->marker.getSize() + 1),
               textOf (sources->marker) + '\0');
    // readSourceCapsule must find the capsule on its own and return exactly the bytes that were
    // packed.
    EXPECT_EQ (Tarpo::readSourceCapsule (asFile (binary)), sources->capsule);
    expectRecoveredByteForByte (binary, *sources, work);
}

INSTANTIATE_TEST_SUITE_P (RealToolchains, TarpoEmbeddedSection, ::testing::ValuesIn (toolchains),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TarpoEmbeddedSection, SharedObjectsWithTheSectionsAskForNoExecutableStack)
{
    // Both compilers link the assembly sources, and the loaded library's stack must stay
    // non-executable.
    for (auto compiler : { "clang++-14", "g++" })
    {
        SCOPED_TRACE (compiler);
        TestSupport::TemporaryFolder work ("tarpo-fixture");
        const auto binary = work.path() / "MySound.so";
        run (elfLink (compiler,
                      { sources->path ("entry.cpp"), sources->path ("capsule.s"), sources->path ("marker.s") },
                      binary));

        const auto headers = run ({ "readelf", "-lW", binary.string() });
        const auto stack = headers.find ("GNU_STACK");
        ASSERT_NE (stack, std::string::npos) << headers;
        // Cuts the GNU_STACK entry down to its own line. Its flags must read RW and must never
        // include E.
        const auto line = headers.substr (stack, headers.find ('\n', stack) - stack);
        EXPECT_NE (line.find (" RW "), std::string::npos) << line;
        EXPECT_EQ (line.find ("RWE"), std::string::npos) << line;
    }
}

TEST_F (TarpoEmbeddedSection, FindsTheCapsuleInAUniversalFileOfAnIntelAndAnArmObject)
{
    TestSupport::TemporaryFolder work ("tarpo-fixture");
    const auto intel = work.path() / "x86_64.o", arm = work.path() / "arm64.o";
    run (machOCompile ("x86_64-apple-macos", *sources, intel));
    run (machOCompile ("arm64-apple-macos", *sources, arm));

    // Two thin objects are joined into one universal image. The lipo listing below confirms that
    // the slices read as x86_64 and arm64, in that order.
    const auto universal = work.write (
        "MySound.o",
        SectionImages::Universal::image ({ { readFile (intel), 0x01000007, 3 }, { readFile (arm), 0x0100000c, 0 } },
                                         {}));

    // Reading through the universal wrapper must give the same capsule and the same recovered
    // files as a thin object would.
    EXPECT_EQ (run ({ "llvm-lipo-14", "-archs", universal.string() }), "x86_64 arm64 \n");
    EXPECT_EQ (Tarpo::readSourceCapsule (asFile (universal)), sources->capsule);
    expectRecoveredByteForByte (universal, *sources, work);
}

TEST_F (TarpoEmbeddedSection, FindsTheCapsuleInAnObjectWithMoreSectionsThanTheElfHeaderCanCount)
{
    // 70,000 sections: the assembler writes e_shnum 0 and e_shstrndx SHN_XINDEX, and keeps
    // the real count and name-table index in section 0.
    TestSupport::TemporaryFolder work ("tarpo-fixture");
    std::string assembly;
    // Each filler section holds a single byte, so the capsule section from capsule.s comes after
    // 70,000 others. Its index therefore lies beyond the range an ELF header field can count.
    for (int i = 0; i < 70000; ++i)
        assembly += ".section .text.filler" + std::to_string (i) + ",\"ax\"\n.byte 0\n";
    assembly += readFile (sources->path ("capsule.s"));

    const auto source = work.write ("many.s", assembly);
    const auto object = work.path() / "many.o";
    run ({ "clang++-14", "-c", source.string(), "-o", object.string() });

    const auto header = run ({ "readelf", "-hW", object.string() });
    // readelf prints 0 followed by the real count in parentheses, which shows the object really
    // uses the extended section numbering.
    ASSERT_NE (header.find ("Number of section headers:         0 (70"), std::string::npos) << header;

    const auto file = Tarpo::readBinary (asFile (object));
    const auto bytes = Tarpo::viewOf (file);
    const auto capsule = Tarpo::findBinarySection (bytes, Tarpo::sourceSectionName);
    const auto reference = referenceLocation (Format::elf, object, Tarpo::sourceSectionName);
    // Only the offset is compared here. The readSourceCapsule check then confirms that the
    // contents are right.
    EXPECT_EQ (locationOf (bytes, capsule).offset, reference.offset);
    EXPECT_EQ (Tarpo::readSourceCapsule (asFile (object)), sources->capsule);
}

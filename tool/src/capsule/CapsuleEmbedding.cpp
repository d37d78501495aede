// Writing section sources. Files are replaced through AtomicFileWriter, so a compile that
// starts after a failed write never sees half a capsule.
#include "tool/capsule/CapsuleEmbedding.h"

#include "tool/capsule/SectionNames.h"
#include "tool/files/AtomicFileWriter.h"
#include "files/ToolError.h"

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Tarpo
{
namespace
{
constexpr size_t bytesPerLine = 32;
constexpr size_t flushThreshold = 1 << 20;

// Runs write against a writer for the file and commits it; any failure on the way is
// reported with the caller's text.
template <typename WriteContent>
void replaceFile (const juce::File& file, const char* failure, WriteContent&& write)
{
    try
    {
        AtomicFileWriter writer (file);
        write (writer);
        writer.flush();
        writer.commit();
    }
    catch (const std::runtime_error&)
    {
        fail (failure);
    }
}

void writeText (AtomicFileWriter& writer, const std::string& text) { writer.write (text.data(), text.size()); }

std::string sectionMacro (bool marker)
{
    const std::string section (marker ? markerSectionName : sourceSectionName);
    const std::string machOSection (marker ? machOMarkerSectionName : machOSourceSectionName);

    // ELF linkers drop unreferenced sections under --gc-sections unless they are retained.
    return "#if defined(_WIN32)\n"
           "#define SECTION __attribute__((section(\""
        + section
        + "\"),used))\n"
          "#elif defined(__ELF__)\n"
          "#define SECTION __attribute__((section(\""
        + section
        + "\"),used,retain,visibility(\"hidden\")))\n"
          "#else\n"
          "#define SECTION __attribute__((section(\""
        + std::string (machOSegmentName) + "," + machOSection
        + "\"),used,visibility(\"hidden\")))\n"
          "#endif\n";
}

// Capsules reach 64 MiB, so the initialiser is written in pieces rather than built whole.
void writeInitialiser (AtomicFileWriter& writer, ByteView bytes)
{
    std::string text;
    text.reserve (flushThreshold + 256);

    for (size_t i = 0; i < bytes.size(); ++i)
    {
        char digits[4];
        const auto end = std::to_chars (digits, digits + sizeof (digits), bytes[i]).ptr;
        text.append (digits, end);
        text += ',';

        if ((i + 1) % bytesPerLine == 0)
            text += '\n';

        if (text.size() >= flushThreshold)
        {
            writeText (writer, text);
            text.clear();
        }
    }

    text += "0};\n";
    writeText (writer, text);
}

// A double-quoted assembler string: quote and backslash escaped, printable ASCII as it is,
// every other UTF-8 byte as a three-digit octal escape, so any folder name can be named.
std::string quoteForAssembler (const juce::String& text)
{
    std::string quoted = "\"";

    for (const auto byte : std::string (text.toRawUTF8()))
    {
        const auto c = (unsigned char) byte;

        if (c == '"' || c == '\\')
        {
            quoted += '\\';
            quoted += (char) c;
            continue;
        }

        if (c >= 0x20 && c < 0x7f)
        {
            quoted += (char) c;
            continue;
        }

        quoted += '\\';
        quoted += (char) ('0' + (c >> 6));
        quoted += (char) ('0' + ((c >> 3) & 7));
        quoted += (char) ('0' + (c & 7));
    }

    return quoted + "\"";
}

// The directives that put the data file's bytes and one closing zero byte in the section
// under its symbol. In an assembly file of its own the section is entered with .section;
// inside a compiler's output (nested) the compiler's current section is given back after.
// "aR": allocated, read-only and retained under --gc-sections. The symbol stays hidden
// because a mini-plugin exports only its entry points.
std::string sectionDirectives (bool marker, const juce::File& data, bool nested)
{
    const std::string section (marker ? markerSectionName : sourceSectionName);
    const std::string symbol (marker ? markerSymbolName : sourceSymbolName);
    const std::string enter = nested ? ".pushsection " : ".section ";
    const std::string leave = nested ? ".popsection\n" : "";

    return enter + section + ",\"aR\",@progbits\n" + ".globl " + symbol + "\n" + ".hidden " + symbol + "\n" + symbol
        + ":\n" + ".incbin " + quoteForAssembler (data.getFullPathName()) + "\n" + ".byte 0\n" + leave + enter
        + ".note.GNU-stack,\"\",@progbits\n" + leave;
}

// A C++ string literal of assembler text, which is printable ASCII (quoteForAssembler
// escapes everything else). "?" is escaped too so no trigraph can form.
std::string quoteForCompiler (const std::string& text)
{
    std::string quoted = "\"";

    for (const auto c : text)
    {
        if (c == '\n')
        {
            quoted += "\\n";
            continue;
        }

        if (c == '"' || c == '\\' || c == '?')
            quoted += '\\';

        quoted += c;
    }

    return quoted + "\"";
}
} // namespace

void writeCapsuleSource (ByteView bytes, const juce::File& output, std::string_view symbol, bool marker)
{
    replaceFile (output, "Could not write capsule source", [&] (AtomicFileWriter& writer) {
        writeText (writer,
                   sectionMacro (marker) + "extern \"C\" SECTION const unsigned char " + std::string (symbol)
                       + "[] = {\n");
        writeInitialiser (writer, bytes);
    });
}

juce::File writeSectionAssembly (ByteView bytes, const juce::File& assembly, bool marker)
{
    const auto data = assembly.withFileExtension (".bin");

    replaceFile (data, "Could not stage binary source section",
                 [&] (AtomicFileWriter& writer) { writer.write (bytes.data(), bytes.size()); });

    const auto text = sectionDirectives (marker, data, false);
    replaceFile (assembly, "Could not write binary section assembly",
                 [&] (AtomicFileWriter& writer) { writeText (writer, text); });
    return assembly;
}

void writeIncbinCapsuleSource (ByteView bytes, const juce::File& output, bool marker)
{
    const auto data = output.withFileExtension (".bin");
    std::istringstream directives (sectionDirectives (marker, data, true));
    std::string text = "asm (";
    const char* separator = "";

    for (std::string line; std::getline (directives, line); separator = "\n     ")
        text += separator + quoteForCompiler (line + "\n");

    text += ");\n";

    // Both files are staged before either is renamed into place, so a failure leaves the
    // previous pair as it was rather than an old source naming new bytes.
    try
    {
        AtomicFileWriter dataWriter (data);
        AtomicFileWriter sourceWriter (output);
        dataWriter.write (bytes.data(), bytes.size());
        writeText (sourceWriter, text);
        dataWriter.flush();
        sourceWriter.flush();
        dataWriter.commit();
        sourceWriter.commit();
    }
    catch (const std::runtime_error&)
    {
        fail ("Could not write capsule source");
    }
}
} // namespace Tarpo

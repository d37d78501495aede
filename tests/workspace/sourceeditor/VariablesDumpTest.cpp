// The variables dump read into the view's tree: each case is a dump written byte by byte and
// the tree it gives, one line per element, indented by its depth.
#include "VariablesDumpBytes.h"
#include "workspace/sourceeditor/VariablesDump.h"

#include "engine/debug/VariablesDumpWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WorkspaceTest
{
namespace
{
// Flattens the tree depth first, one line per element: two spaces per depth, then Scope, Name, " =
// Value" only when the Value attribute exists, and " : Type". A compound without a value reads
// "Local +s : Pair", and its children follow it one level deeper.
void describe (const juce::XmlElement& parent, int depth, std::vector<std::string>& lines)
{
    for (auto* element = parent.getFirstChildElement(); element != nullptr; element = element->getNextElement())
    {
        const auto value = element->hasAttribute ("Value") ? " = " + element->getStringAttribute ("Value")
                                                           : juce::String();
        const auto line = juce::String::repeatedString ("  ", depth) + element->getStringAttribute ("Scope") + " "
            + element->getStringAttribute ("Name") + value + " : " + element->getStringAttribute ("Type");
        lines.push_back (line.toStdString());
        describe (*element, depth + 1, lines);
    }
}

// Reads into a fresh root on each call and returns its lines. A dump that yields no elements gives
// an empty vector.
std::vector<std::string> read (const std::string& bytes)
{
    juce::XmlElement root ("Variables");
    // A scope record of every case starts it, so no case depends on the one before.
    Code::VariablesDump::read (bytes.data(), bytes.size(), root);
    std::vector<std::string> lines;
    describe (root, 0, lines);
    return lines;
}

// Starts with scope record 4, which every case expects to show as "Local".
DumpBytes local() { return DumpBytes().scope (4); }

// Writes a compound of `count` int elements named "part", taken from a, b, c and d in order; count
// must stay within four, the size of parts. The cases expect a fourth part of 1 to add "(DEBUG)"
// and 0 to add nothing, and a version of two parts to show 0 for its third.
DumpBytes version (int a, int b, int c, int d, int count = 4)
{
    auto dump = local().text ("version").text ("const vemra::Version").compound (count);
    const int parts[] = { a, b, c, d };
    for (int i = 0; i < count; ++i)
        dump.text ("part").text ("int").integer (parts[i]);
    return dump;
}

// Writes `depth` compounds named level0, level1 and so on. Each announces one child, the next
// level, with an int leaf under the deepest; nested (2) gives level0, then level1, then the leaf.
DumpBytes nested (int depth)
{
    auto dump = local();
    for (int i = 0; i < depth; ++i)
        dump.text ("level" + std::to_string (i)).text ("Node").compound (1);
    return dump.leaf ("leaf", "int", "1");
}

// `what` is printed when the case fails; `tree` holds the lines describe gives, in order.
struct Case
{
    const char* what;
    std::string bytes;
    std::vector<std::string> tree;
};

class VariablesDumpTest : public ::testing::TestWithParam<Case>
{};

// Each case is compared whole, so an extra, missing or reordered line fails it.
TEST_P (VariablesDumpTest, ReadsTheTreeTheDumpDescribes)
{
    EXPECT_EQ (read (GetParam().bytes), GetParam().tree) << GetParam().what;
}

std::vector<Case> cases()
{
    std::vector<Case> all {
        { "an empty dump", "", {} },
        { "a dump that begins with a zero byte",
          std::string (1, '\0') + local().leaf ("gain", "float", "0.5").bytes,
          {} },
        { "a local float given as text", local().leaf ("gain", "float", "0.5").bytes, { "Local gain = 0.5 : float" } },
        { "a float given as bytes",
          local().text ("gain").text ("float").floating().bytes,
          { "Local gain = ??? : float" } },
        { "an argument, a static and a global",
          DumpBytes()
              .scope (3)
              .leaf ("frames", "int", "64")
              .scope (2)
              .leaf ("count", "int", "2")
              .scope (1)
              .leaf ("g", "int", "3")
              .bytes,
          { "Argument frames = 64 : int", "Static count = 2 : int", "Global g = 3 : int" } },
        { "an integer element", local().text ("n").text ("int").integer (-7).bytes, { "Local n = -7 : int" } },
        { "a byte as a letter",
          local().leaf ("b", "unsigned char", "'A'").bytes,
          { "Local b = 65 (41) : unsigned char (byte)" } },
        { "a byte as a newline",
          local().leaf ("b", "unsigned char", "'\\n'").bytes,
          { "Local b = 10 (0a) : unsigned char (byte)" } },
        { "a byte in hexadecimal",
          local().leaf ("b", "std::uint8_t unsigned char", "'\\xff'").bytes,
          { "Local b = 255 (ff) : std::uint8_t unsigned char (byte)" } },
        { "a byte of a zero escape",
          local().leaf ("b", "unsigned char", "\"\\0\"").bytes,
          { "Local b = 0 (00) : unsigned char (byte)" } },
        { "a pointer to bytes keeps its value",
          local().leaf ("p", "const unsigned char *", "0x10 \"ab\"").bytes,
          { "Local p = 0x10 \"ab\" : const unsigned char *" } },
        { "an array of bytes keeps its value",
          local().leaf ("a", "unsigned char[2]", "\"ab\"").bytes,
          { "Local a = \"ab\" : unsigned char[2]" } },
        { "an array element's type",
          local()
              .text ("[2]")
              .text ("[2]")
              .compound (3)
              .leaf ("[0]", "float", "1")
              .leaf ("[1]", "float", "2")
              .leaf ("[2]", "float", "3")
              .bytes,
          { "Local [0] = 1 : float", "Local [1] = 2 : float", "Local [2] = 3 : float" } },
        { "the library's own class as this",
          local().text ("this").text ("vemra::MySynth *").compound (1).leaf ("gain", "float", "0.5").bytes,
          { "Local -MySynth * = (this) : MySynth *", "  Local gain = 0.5 : float" } },
        { "a user's class in a namespace as this",
          local().text ("this").text ("ns::MySynth *").compound (0).bytes,
          { "Local -MySynth = (this) : ns::MySynth *" } },
        { "this whose type holds an overlong form, which is not UTF-8: its bytes as characters",
          local().text ("this").text ("ns::\xc0\xb8X *").compound (0).bytes,
          { "Local -\xc3\x80\xc2\xb8X = (this) : ns::\xc3\x80\xc2\xb8X *" } },
        { "a compound starts collapsed",
          local().text ("s").text ("Pair").compound (1).leaf ("a", "int", "1").bytes,
          { "Local +s : Pair", "  Local a = 1 : int" } },
        { "an empty compound", local().text ("s").text ("Pair").compound (0).bytes, { "Local s : Pair" } },
        { "a signal's value",
          local()
              .text ("out")
              .text ("vemra::signal")
              .compound (2)
              .leaf ("value", "float", "0.25")
              .leaf ("extra", "int", "1")
              .bytes,
          { "Local out = 0.25 : signal", "  Local extra = 1 : int" } },
        { "a pitch of 69",
          local().unit ("pitch", "vemra::Pitch", "69").bytes,
          { "Local +pitch = A5 (440.000 Hz) : Pitch", "  Local value = 69 : float" } },
        { "a pitch of 60",
          local().unit ("pitch", "Pitch", "60").bytes,
          { "Local +pitch = C5 (261.626 Hz) : Pitch", "  Local value = 60 : float" } },
        { "a pitch of 128",
          local().unit ("pitch", "Pitch", "128").bytes,
          { "Local +pitch : Pitch", "  Local value = 128 : float" } },
        { "a pitch that is not a number",
          local().unit ("pitch", "Pitch", "nan").bytes,
          { "Local +pitch : Pitch", "  Local value = nan : float" } },
        { "a frequency",
          local().unit ("f", "Frequency", "440").bytes,
          { "Local +f = 440 Hz : Frequency", "  Local value = 440 : float" } },
        { "a phase",
          local().unit ("p", "Phase", "1.5").bytes,
          { "Local +p = 1.5 radians : Phase", "  Local value = 1.5 : float" } },
        { "a debug version",
          version (1, 2, 3, 1).bytes,
          { "Local +version = 1.2.3 (DEBUG) : const Version", "  Local part = 1 : int", "  Local part = 2 : int",
            "  Local part = 3 : int", "  Local part = 1 : int" } },
        { "a release version",
          version (257, 2, 3, 0).bytes,
          { "Local +version = 1.2.3  : const Version", "  Local part = 257 : int", "  Local part = 2 : int",
            "  Local part = 3 : int", "  Local part = 0 : int" } },
        { "a version of two parts",
          version (1, 2, 0, 0, 2).bytes,
          { "Local +version = 1.2.0  : const Version", "  Local part = 1 : int", "  Local part = 2 : int" } },
        { "a global of another namespace",
          DumpBytes().scope (1).leaf ("ns::table", "int", "1").leaf ("mine", "int", "2").bytes,
          { "Global mine = 2 : int" } },
        { "a function member deep down",
          local()
              .text ("s")
              .text ("Outer")
              .compound (2)
              .text ("inner")
              .text ("Inner")
              .compound (2)
              .leaf ("f", "Function<float> (float)", "0x0")
              .leaf ("a", "int", "1")
              .leaf ("o", "const Control::Options", "{}")
              .bytes,
          { "Local +s : Outer", "  Local +inner : Inner", "    Local a = 1 : int" } },
        { "a scope above eight", DumpBytes().scope (9).leaf ("x", "int", "1").bytes, { "Invalid x = 1 : int" } },
        { "an unknown tag",
          local().leaf ("a", "int", "1").raw ("Z").leaf ("b", "int", "2").bytes,
          { "Local a = 1 : int" } },
        { "an unknown value tag",
          local().text ("a").text ("int").raw ("Z").leaf ("b", "int", "2").bytes,
          { "Local a = ??? : int" } },
        { "a value cut by the end",
          local().text ("a").text ("int").raw ({ 'S', 9, '1' }).bytes,
          { "Local a = ??? : int" } },
        { "an integer cut by the end",
          local().text ("a").text ("int").raw ({ 'i', 1 }).bytes,
          { "Local a = ??? : int" } },
        { "a missing value", local().text ("a").text ("int").bytes, { "Local a = ??? : int" } },
        { "a name cut by the end", local().raw ({ 'S', 40, 'a' }).bytes, {} },
        { "a count cut by the end", local().text ("s").text ("Pair").raw ({ 'C', 1 }).bytes, { "Local s : Pair" } },
        { "a length byte past the end", local().text ("a").text ("int").raw ("d").bytes, { "Local a = ??? : int" } },
    };

    // 150 children announced and sent: 101 shown, the rest read past as the compound's, so
    // the rows after it stay where they belong, at the top and inside a compound.
    const auto withArray = [] (DumpBytes dump, std::vector<std::string>& tree, const std::string& indent) {
        // The compound announces 150 members and all 150 follow it, so a reader that shows only
        // 101 must still consume the other 49.
        dump.text ("samples").text ("float[150]").compound (150);
        tree.push_back (indent + "Local +samples : float[150]");
        for (int i = 0; i < 150; ++i)
        {
            dump.leaf ("[" + std::to_string (i) + "]", "float", std::to_string (i));
            // Indices 0 to 100 give 101 expected rows; indices 101 to 149 are written but expected
            // nowhere.
            if (i < 101)
                tree.push_back (indent + "  Local [" + std::to_string (i) + "] = " + std::to_string (i) + " : float");
        }
        // `dump` was taken by value, so each call returns its own bytes with the array appended.
        return dump;
    };
    std::vector<std::string> arrayTree;
    // "after" is expected at the top level, which holds only if all 150 members were read as the
    // array's.
    auto array = withArray (local(), arrayTree, "").leaf ("after", "int", "7");
    arrayTree.push_back ("Local after = 7 : int");
    all.push_back ({ "a compound of 150", array.bytes, arrayTree });

    std::vector<std::string> voiceTree { "Local +voice : Voice" };
    // voice announces two members, the array and gain. The array's rows take an indent of two
    // spaces, so its members sit at four.
    auto voice = withArray (local().text ("voice").text ("Voice").compound (2), voiceTree, "  ")
                     .leaf ("gain", "float", "0.5")
                     .leaf ("after", "int", "7");
    // gain is voice's second member; after, written outside voice, returns to the top level.
    voiceTree.push_back ("  Local gain = 0.5 : float");
    voiceTree.push_back ("Local after = 7 : int");
    all.push_back ({ "a compound of 150 inside another", voice.bytes, voiceTree });

    // An announced count far past what the dump holds reads what there is and stops.
    all.push_back ({ "a compound announcing more than the dump holds",
                     local().text ("s").text ("Big").compound (0x7fffffff).leaf ("a", "int", "1").bytes,
                     { "Local +s : Big", "  Local a = 1 : int" } });

    // Below 64 levels the reader stops: the 64th compound has no children and nothing follows.
    std::vector<std::string> deep;
    // Level i sits at depth i with an indent of 2 × i spaces. Levels 0 to 62 each show their next
    // level and carry "+", while level 63 is expected with no mark after 63 × 2 = 126 spaces.
    for (int i = 0; i < 64; ++i)
        deep.push_back (std::string ((size_t) (2 * i), ' ') + "Local " + (i < 63 ? "+" : "") + "level"
                        + std::to_string (i) + " : Node");
    deep.back() = std::string (126, ' ') + "Local level63 : Node";
    // nested (70) writes six more levels and the leaf below level63; none of them is expected as a
    // line.
    all.push_back ({ "a nesting of 70 levels", nested (70).bytes, deep });
    return all;
}

// Test names must be identifiers, so cases are named by index, and the `what` text identifies a
// failure instead.
INSTANTIATE_TEST_SUITE_P (Dumps, VariablesDumpTest, ::testing::ValuesIn (cases()),
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

// The second dump has no scope record, yet its expected Scope is Argument, from the first dump's
// record 3. So the reader keeps its scope across calls, while the second read replaces the tree's
// children.
TEST (VariablesDump, KeepsTheScopeFromTheDumpBefore)
{
    juce::XmlElement root ("Variables");
    const auto first = DumpBytes().scope (3).leaf ("a", "int", "1").bytes;
    const auto second = DumpBytes().leaf ("b", "int", "2").bytes;
    Code::VariablesDump::read (first.data(), first.size(), root);
    Code::VariablesDump::read (second.data(), second.size(), root);
    ASSERT_EQ (root.getNumChildElements(), 1) << "the second dump replaces the first";
    EXPECT_EQ (root.getFirstChildElement()->getStringAttribute ("Scope"), "Argument");
}

// The expected names number octaves from 0 with twelve notes each. 60 / 12 = 5 remainder 0 gives
// C5; 69 gives remainder 9, A5; 127 / 12 = 10 remainder 7 gives G10. 61.5 is expected to be named
// like 61, C#/Db5.
TEST (VariablesDump, NamesNotesByTheirOctave)
{
    EXPECT_EQ (Code::VariablesDump::getNoteName (60.0f), "C5");
    EXPECT_EQ (Code::VariablesDump::getNoteName (69.0f), "A5");
    EXPECT_EQ (Code::VariablesDump::getNoteName (0.0f), "C0");
    EXPECT_EQ (Code::VariablesDump::getNoteName (127.0f), "G10");
    EXPECT_EQ (Code::VariablesDump::getNoteName (61.5f), "C#/Db5");
}
// What the dump's writer makes, read back: the two ends agree on every element.
std::string writtenFrame (std::size_t capacity)
{
    // The writer works in a zero-filled area of `capacity` bytes and is given no more room than
    // that.
    std::string area (capacity, '\0');
    Debug::VariablesDumpWriter writer (area.data(), area.size());
    // Scope 3 is expected back as Argument, and scope 4 written twice is expected to add no row.
    writer.scope (3);
    writer.integer ("frames", "int", 64);
    writer.scope (4);
    writer.scope (4);
    writer.text ("gain", "float", "0.5");
    // A compound's members and its end are written only when beginCompound returns true.
    if (writer.beginCompound ("pitch", "vemra::Pitch"))
    {
        writer.text ("value", "float", "69");
        writer.endCompound();
    }
    if (writer.beginCompound ("table", "float[3]"))
    {
        for (int i = 0; i < 3; ++i)
            writer.text ("[" + std::to_string (i) + "]", "float", std::to_string (i));
        writer.endCompound();
    }
    // 'A' is expected to read as 65 (41), the same as a hand-written byte.
    writer.text ("letter", "unsigned char", "'A'");
    // Trimming to writer.size() drops the unused zeros, so the reader sees only what was written.
    area.resize (writer.size());
    return area;
}

// Both scope records, the pitch with its note and frequency, and the table's three members are
// expected back exactly as written.
TEST (VariablesDump, ReadsWhatTheDumpWriterWrites)
{
    EXPECT_EQ (
        read (writtenFrame (1024)),
        (std::vector<std::string> { "Argument frames = 64 : int", "Local gain = 0.5 : float",
                                    "Local +pitch = A5 (440.000 Hz) : Pitch", "  Local value = 69 : float",
                                    "Local +table : float[3]", "  Local [0] = 0 : float", "  Local [1] = 1 : float",
                                    "  Local [2] = 2 : float", "Local letter = 65 (41) : unsigned char (byte)" }));
}

TEST (VariablesDump, AFullAreaEndsBetweenWholeRecordsWithTheCountsOfWhatWasSent)
{
    const auto whole = writtenFrame (1024);
    for (std::size_t capacity = 0; capacity < whole.size(); ++capacity)
    {
        const auto cut = writtenFrame (capacity);
        ASSERT_LE (cut.size(), capacity);
        for (const auto& line : read (cut))
            EXPECT_EQ (line.find ("???"), std::string::npos) << capacity << ": " << line;
    }

    // Without room for the last two records the table holds two elements and says so.
    const auto cut = writtenFrame (whole.size() - 30);
    EXPECT_EQ (read (cut).back(), "  Local [1] = 1 : float");
    // The count sits right after the 8 bytes of the type text "float[3]". It is its tag 'C', then
    // 2 in four bytes, low byte first, the order DumpBytes::word uses.
    const auto count = cut.find ("float[3]") + 8;
    // Keeps the five-byte substr within the cut dump.
    ASSERT_LT (count + 4, cut.size());
    EXPECT_EQ (cut.substr (count, 5), std::string ("C\x02\0\0\0", 5));
}

// A text's length travels in one byte, so at most 255 bytes fit. 254 'a' plus the two-byte é make
// 256; the cut keeps 254, dropping é whole rather than half of it, while 300 single-byte letters
// are cut at 255.
TEST (VariablesDump, TextsLongerThanALengthByteAreCutAtACharacter)
{
    const std::string value = std::string (254, 'a') + "\xc3\xa9";
    EXPECT_EQ (Debug::VariablesDumpWriter::fitText (value).size(), 254u);
    EXPECT_EQ (Debug::VariablesDumpWriter::fitText (std::string (300, 'b')).size(), 255u);
}
} // namespace
} // namespace WorkspaceTest

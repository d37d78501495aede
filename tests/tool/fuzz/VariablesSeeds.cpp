// Writes the variables reader's seed inputs into the folder given as the only argument:
// dumps of each kind of record the line debugger writes, and of the DSP library's types the
// reader rewrites.
#include "VariablesDumpBytes.h"

#include <juce_core/juce_core.h>

#include <cstdio>

namespace
{
using WorkspaceTest::DumpBytes;

// A dump holding one unit record named "x" with the given type and value, at scope 4.
DumpBytes withUnit (const std::string& type, const std::string& value)
{
    return DumpBytes().scope (4).unit ("x", type, value);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: variables_seeds <corpus folder>\n", stderr);
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // Exit code 1 if the corpus folder cannot be made or a seed cannot be written; 2 is kept for a
    // usage error.
    if (! folder.createDirectory())
        return 1;

    // One frame mixes leaves, compounds and a character literal value; each compound's number
    // matches the records that follow it, e.g. 4 integers after the compound for "v".
    auto frame = DumpBytes().scope (3).leaf ("frames", "int", "64").scope (4).leaf ("gain", "float", "0.5");
    frame.text ("this").text ("vemra::MySound *").compound (3);
    frame.text ("out").text ("vemra::signal").compound (1).leaf ("value", "float", "0.25");
    frame.leaf ("b", "unsigned char", "'\\x41'");
    frame.text ("v").text ("const vemra::Version").compound (4);
    for (int i = 0; i < 4; ++i)
        frame.text ("p").text ("int").integer (i);
    // The array's compound count of 150 is matched by 150 leaves named "[0]" to "[149]".
    auto array = DumpBytes().scope (2).text ("table").text ("float[150]").compound (150);
    for (int i = 0; i < 150; ++i)
        array.leaf ("[" + std::to_string (i) + "]", "float", std::to_string (i));

    const std::pair<const char*, std::string> seeds[] = {
        { "frame", frame.bytes },
        { "array", array.bytes },
        { "pitch", withUnit ("Pitch", "69").bytes },
        { "frequency", withUnit ("vemra::Frequency", "440").bytes },
        { "detached", DumpBytes().scope (4).text ("[0]").text ("[1]").compound (1).leaf ("a", "int", "1").bytes },
        { "bytes", DumpBytes().scope (1).text ("d").text ("double").raw ({ 'd', 0, 0, 0, 0, 0, 0, 0, 0 }).bytes },
    };
    for (const auto& [name, bytes] : seeds)
        if (! folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()))
            return 1;
    return 0;
}

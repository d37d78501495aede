// The leading-include walk behind the project precompiled header.
#include "tool/cache/IncludeScan.h"

#include <regex>

namespace Tarpo
{
namespace
{
// Removes the block comments of the line; true while a comment stays open past its end.
bool removeBlockComments (juce::String& line, bool insideComment)
{
    for (;;)
    {
        if (insideComment)
        {
            const auto end = line.indexOf ("*/");
            if (end < 0)
            {
                line.clear();
                return true;
            }

            line = line.substring (end + 2).trim();
            insideComment = false;
        }

        if (! line.startsWith ("/*"))
            return false;

        line = line.substring (2);
        insideComment = true;
    }
}
} // namespace

// Collects the entry's leading vemra.h and pd.h/utils.h includes and the two using-directives,
// stopping at the first other line. The result is empty unless a helper appeared. For example,
// "#include <vemra.h>", then "#include \"lib/pd.h\"", then "int x;" yields VSound.h followed by
// those two includes.
juce::String scanIncludes (const juce::File& entryFile)
{
    // Matches an angle or quoted include, optionally followed by a line comment.
    static const std::regex includeLine ("^#\\s*include\\s*[<\"]([^>\"]+)[>\"]\\s*(?://.*)?$", std::regex::ECMAScript);
    juce::StringArray lines;
    lines.addLines (entryFile.loadFileAsString());

    juce::String collected;
    bool insideComment = false, sawHelper = false;

    for (auto line : lines)
    {
        line = line.trim();
        insideComment = removeBlockComments (line, insideComment);

        if (line.isEmpty() || line.startsWith ("//"))
            continue;

        if (line == "using namespace vemra::optimised;" || line == "using namespace vemra;")
        {
            collected << line << "\n";
            continue;
        }

        std::smatch match;
        const auto text = line.toStdString();
        if (! std::regex_match (text, match, includeLine))
            break;

        const auto included = juce::String::fromUTF8 (match[1].str().c_str());
        // Helpers are matched by file name alone, in any folder.
        const auto fileName = included.fromLastOccurrenceOf ("/", false, false);
        const bool helper = fileName == "pd.h" || fileName == "utils.h";

        if (included != "vemra.h" && ! helper)
            break;

        collected << line << "\n";
        sawHelper = sawHelper || helper;
    }

    return sawHelper ? "#include <VSound.h>\n" + collected : juce::String();
}
} // namespace Tarpo

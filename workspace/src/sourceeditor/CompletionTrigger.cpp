/*
 * Decides from the text before the caret whether the character just typed opens completion, by
 * matching fixed endings and, for "." and "->", scanning back over the name before them.
 */
#include "sourceeditor/CompletionTrigger.h"

namespace Code
{
bool shouldAutoComplete (const juce::String& line)
{
    if (line.length() < 2)
        return false;

    for (auto ending : { "::", "].", ").", "]->", ")->" })
        if (line.endsWith (ending))
            return true;

    int operatorLength = line.endsWith ("->") ? 2 : line.endsWith (".") ? 1 : 0;
    if (operatorLength == 0)
        return false;

    // "x1." scans back over "1" and "x" and gives true, while "3." is all digits and gives false.
    auto end = line.length() - operatorLength, start = end;
    bool allDigits = true;
    while (start > 0)
    {
        const auto c = line[start - 1];
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_'))
            break;
        allDigits = allDigits && juce::CharacterFunctions::isDigit (c);
        --start;
    }
    return start < end && ! allDigits;
}
} // namespace Code

// A 200 KB source for the editors' benchmarks: one block of a sound's code repeated, with
// comments, strings, numbers and brackets for the tokeniser and the bracket table.
#pragma once

#include <juce_core/juce_core.h>

inline juce::String largeSource()
{
    const juce::String chunk = "// A block of a sound's source, repeated.\n"
                               "struct Voice%\n"
                               "{\n"
                               "    float phase = 0.0f, increment = 0.01f; /* per sample */\n"
                               "    float process (float input)\n"
                               "    {\n"
                               "        phase += increment;\n"
                               "        if (phase >= 1.0f)\n"
                               "            phase -= 1.0f;\n"
                               "        const char* name = \"voice\";\n"
                               "        return input * std::sin (6.2831853f * phase) + table[3] * 0x10 * 1.0e-3f;\n"
                               "    }\n"
                               "};\n\n";
    juce::String text;
    for (int i = 0; text.length() < 200 * 1024; ++i)
        text << chunk.replace ("%", juce::String (i));
    return text;
}

// One command-line text and the argument vector it stands for. Tools are started from an
// argument vector; the text is what logs show and what older callers still hand over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Platform
{
/** Joins arguments into one line: an argument containing a blank or a double quote has
    each double quote written as backslash plus double quote and is then enclosed in
    double quotes; the others stay bare. One blank separates the arguments and the line
    is trimmed, so an empty bare argument leaves no trace. */
std::string joinCommandLine (const std::vector<std::string>& arguments);

/** Splits a line into arguments: blanks and tabs outside double quotes separate them, a
    double quote opens or closes a quoted stretch and is dropped, and a backslash directly
    before a double quote stands for that double quote; every other backslash is kept.
    "" gives an empty argument; an unclosed quote runs to the end of the line. This undoes
    joinCommandLine except for a quoted argument ending in a backslash. */
std::vector<std::string> splitCommandLine (std::string_view line);
} // namespace Platform

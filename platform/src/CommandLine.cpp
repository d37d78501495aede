/*
 * Converts between an argument list and one command-line string: joinCommandLine wraps any
 * argument holding a space, tab or quote in quotes and backslash-escapes its quotes, and
 * splitCommandLine undoes that by toggling a quoted state and turning \" into a plain quote.
 */
#include "platform/CommandLine.h"

namespace Platform
{
namespace
{
bool isSeparator (char c) { return c == ' ' || c == '\t'; }

bool needsQuotes (const std::string& argument) { return argument.find_first_of (" \t\"") != std::string::npos; }

std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t\r\n");
    if (first == std::string::npos)
        return {};

    return text.substr (first, text.find_last_not_of (" \t\r\n") - first + 1);
}
} // namespace

std::string joinCommandLine (const std::vector<std::string>& arguments)
{
    std::string line;

    for (const auto& argument : arguments)
    {
        if (! needsQuotes (argument))
        {
            line += argument;
        }
        else
        {
            line += '"';
            for (char c : argument)
            {
                if (c == '"')
                    line += '\\';
                line += c;
            }
            line += '"';
        }

        line += ' ';
    }

    // Drops the separator appended after the last argument.
    return trimmed (line);
}

std::vector<std::string> splitCommandLine (std::string_view line)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false; // an argument has begun, even if it is still empty ("")
    bool quoted = false;

    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];

        // Outside quotes, spaces and tabs end the argument. For example, a "b c" \"d splits into
        // a, b c and "d.
        if (! quoted && isSeparator (c))
        {
            if (inArgument)
                arguments.push_back (std::move (current));

            current.clear();
            inArgument = false;
            continue;
        }

        // Set before the quote checks, so "" alone still yields one empty argument.
        inArgument = true;

        // Checked before the quote toggle, so \" never opens or closes a quoted run, and a
        // backslash before anything else is kept as is.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"')
        {
            current += '"';
            ++i;
            continue;
        }

        if (c == '"')
        {
            quoted = ! quoted;
            continue;
        }

        current += c;
    }

    if (inArgument)
        arguments.push_back (std::move (current));

    return arguments;
}
} // namespace Platform

/*
 * Turns lldb's output, which arrives in chunks of any size, into debugger events. append() adds
 * each chunk to a pending buffer, takeLines() cuts the complete lines off it, and those lines wait
 * in a queue until they can be read. A line starting "Debugging: " gives harnessReady. A "Process
 * <id> <word>" line gives resuming, stopped or a plain process line, and other lines are dropped.
 * A stop needs its reason line and frame line, so it stays queued until both have arrived, and
 * readLocation() takes the file, line and column from the frame line.
 */
#include "workspace/debugger/DebuggerTranscript.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace Code
{
namespace
{
bool startsWith (std::string_view text, std::string_view start) { return text.substr (0, start.size()) == start; }

bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

/** "Process", a decimal id and a word of at most 31 characters: the word, or empty. */
std::string processWord (const std::string& line)
{
    int id = 0;
    char word[32] = {};
    // %31s fills at most 31 characters, and the 32-byte buffer holds them with the terminator.
    // "Process 1234 stopped" gives "stopped".
    if (std::sscanf (line.c_str(), "Process %d %31s", &id, word) != 2)
        return {};
    return word;
}

// Accepts only a whole string of digits whose value fits a non-negative int32. "42" gives 42,
// while "42a", "-3" and "3000000000" are rejected. value is written only on success.
bool readNumber (std::string_view digits, std::int32_t& value)
{
    if (digits.empty())
        return false;

    std::int64_t wide = 0;
    // Parsing into 64 bits lets a value too large for int32 be rejected instead of wrapping.
    const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), wide);
    return error == std::errc() && end == digits.data() + digits.size() && wide >= 0
        && wide <= std::numeric_limits<std::int32_t>::max() && (value = (std::int32_t) wide, true);
}
} // namespace

bool DebuggerTranscript::readLocation (std::string_view frameLine, std::string& file, std::int32_t& line,
                                       std::int32_t& column)
{
    const auto at = frameLine.find (" at ");
    if (at == std::string_view::npos)
        return false;

    auto rest = frameLine.substr (at + 4);
    while (! rest.empty() && isBlank (rest.front()))
        rest.remove_prefix (1);
    while (! rest.empty() && isBlank (rest.back()))
        rest.remove_suffix (1);

    // From the right: the column, the line, and the file before them, which may hold blanks.
    const auto lastColon = rest.rfind (':');
    // A colon at position 0 would leave no room for a file name before it.
    if (lastColon == std::string_view::npos || lastColon == 0)
        return false;
    const auto middleColon = rest.rfind (':', lastColon - 1);
    if (middleColon == std::string_view::npos || middleColon == 0)
        return false;

    std::int32_t lineNumber = 0, columnNumber = 0;
    if (! readNumber (rest.substr (middleColon + 1, lastColon - middleColon - 1), lineNumber)
        || ! readNumber (rest.substr (lastColon + 1), columnNumber))
        return false;

    file = std::string (rest.substr (0, middleColon));
    line = lineNumber;
    column = columnNumber;
    return true;
}

// Splits at CR, LF or CR LF and keeps the unfinished tail. "a\r\nb\nc" yields "a" and "b", and "c"
// stays pending.
std::vector<std::string> DebuggerTranscript::takeLines()
{
    std::vector<std::string> complete;
    std::size_t start = 0;

    for (std::size_t i = 0; i < pending.size(); ++i)
    {
        const char c = pending[i];
        if (c != '\r' && c != '\n')
            continue;

        // A CR at the very end may be the first half of a CR LF still on its way.
        if (c == '\r' && i + 1 == pending.size())
            break;

        complete.push_back (pending.substr (start, i - start));
        // A CR LF is one line break, not an empty line between two breaks.
        if (c == '\r' && pending[i + 1] == '\n')
            ++i;
        start = i + 1;
    }

    pending.erase (0, start);
    // A tail longer than maxPending without a line end is thrown away, so the buffer stays
    // bounded.
    if (pending.size() > maxPending)
        pending.clear();

    return complete;
}

std::vector<DebuggerTranscript::Event> DebuggerTranscript::append (std::string_view text)
{
    pending.append (text);
    for (auto& line : takeLines())
        lines.push_back (std::move (line));

    std::vector<Event> events;
    std::size_t next = 0;

    while (next < lines.size())
    {
        // What the program did while the prompt waited can follow the prompt on its line.
        auto& line = lines[next];
        // Repeated prompts such as "(lldb) (lldb) Process 7 resuming" are stripped one after
        // another, each with the spaces that follow it.
        while (startsWith (line, "(lldb)"))
            line.erase (0,
                        line.find_first_not_of (' ', 6) == std::string::npos ? line.size()
                                                                             : line.find_first_not_of (' ', 6));
        if (line.empty())
        {
            ++next;
            continue;
        }

        if (startsWith (line, "Debugging: "))
        {
            // The text after "Debugging: " (11 characters) is kept with the event.
            events.push_back ({ Event::Type::harnessReady, Event::Reason::other, line.substr (11), {}, 0, 0 });
            ++next;
            continue;
        }

        const auto word = processWord (line);
        if (word.empty())
        {
            ++next;
            continue;
        }

        if (word == "resuming")
        {
            events.push_back ({ Event::Type::resuming, Event::Reason::other, {}, {}, 0, 0 });
            ++next;
            continue;
        }

        if (word != "stopped")
        {
            events.push_back ({ Event::Type::processLine, Event::Reason::other, line, {}, 0, 0 });
            ++next;
            continue;
        }

        // A stop is read with its reason and frame lines, which may not be here yet.
        if (next + 2 >= lines.size())
            break;

        Event stop { Event::Type::stopped, Event::Reason::other, {}, {}, 0, 0 };
        const auto& reason = lines[next + 1];
        if (reason.find ("stop reason = breakpoint") != std::string::npos)
            stop.reason = Event::Reason::breakpoint;
        else if (reason.find ("stop reason = Exception") != std::string::npos)
            stop.reason = Event::Reason::exception;

        // If the frame line has no location, the stop carries an empty file and line and column 0.
        readLocation (lines[next + 2], stop.file, stop.line, stop.column);
        events.push_back (std::move (stop));
        next += 3;
    }

    // Only consumed lines are removed. A stop still waiting for its lines stays at the front for
    // the next append().
    lines.erase (lines.begin(), lines.begin() + (std::ptrdiff_t) next);
    return events;
}
} // namespace Code

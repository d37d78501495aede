// Reads the line debugger's output as it arrives, in whatever pieces the pipe hands over,
// and tells what it means for the step debugger: the harness is ready, the process stopped
// (where and why), it resumes, or another "Process" line to pass on.
//
// Lines end at CR, LF or CR LF. A line whose end has not arrived yet waits for the next
// piece, and so does a "Process <id> stopped" line until its stop-reason and frame lines
// are there, so a stop split across two reads is read once, whole. The prompt "(lldb) " is
// dropped from the start of a line, and a line that held only prompts is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Code
{
class DebuggerTranscript
{
public:
    struct Event
    {
        enum class Type
        {
            harnessReady, // "Debugging: " and the mini-plugin's path
            stopped,      // see reason and the location
            resuming,
            processLine // any other "Process <id> <word>" line, in `text`
        };

        enum class Reason
        {
            breakpoint,
            exception,
            other
        };

        Type type = Type::processLine;
        Reason reason = Reason::other;
        std::string text;      // processLine: the line; harnessReady: the path
        std::string file;      // stopped: the frame's file, empty without a location
        std::int32_t line = 0; // stopped: 1-based
        std::int32_t column = 0;
    };

    /** Reads a piece of output and returns what the lines it completes mean, in order. */
    std::vector<Event> append (std::string_view text);

    /** Reads a frame line's location: the text from its first " at " onwards must be "at",
        the file (blanks allowed), ":" line ":" column. False, leaving the outputs alone, when
        there is none or a number does not fit 32 bits. */
    static bool readLocation (std::string_view frameLine, std::string& file, std::int32_t& line, std::int32_t& column);

    /** The most a line may grow to while its end has not come; longer, it is dropped. */
    static constexpr std::size_t maxPending = 100'000;

private:
    /** Takes the complete lines of `pending` and leaves the rest there. */
    std::vector<std::string> takeLines();

    std::string pending;            // text after the last complete line
    std::vector<std::string> lines; // complete lines not read yet (an incomplete stop group)
};
} // namespace Code

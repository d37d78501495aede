// The one way the plug-in's own messages leave it: the refusals, failed loads and crash
// reports that the hosts print for the user to read in the host's console. Each message is
// written whole with one lock held, after whatever the C library still buffers for the same
// stream, so messages from several threads never cut into each other or into text printed
// before them.
//
// The audio thread never writes here: it may not format text, lock or make system calls.
// What fails there is recorded lock-free where it happened (a host's pending report, the
// console queue), and the message thread formats it and writes it through this log.
#pragma once

#include <string_view>

namespace Platform
{
class Log
{
public:
    enum class Stream
    {
        output, // standard output: what the user reads as the plug-in's report
        error   // standard error: failures of the plug-in's own set-up
    };

    /** Any thread but the audio thread: writes text to the stream as it is (the caller ends
        its lines). Gives up on a stream that cannot be written to, as the C library does. */
    static void write (Stream stream, std::string_view text);

    /** write() to standard output. */
    static void out (std::string_view text) { write (Stream::output, text); }

    /** write() to standard error. */
    static void error (std::string_view text) { write (Stream::error, text); }
};
} // namespace Platform

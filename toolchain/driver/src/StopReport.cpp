/*
 * Turns a debugger stop into three text lines: the process, the thread with its stop reason, and
 * the top frame with its address and source place; signal numbers get names, and fault signals are
 * marked as exceptions.
 */
#include "toolchain/driver/StopReport.h"

#include <csignal>
#include <cstdio>

namespace Toolchain
{
namespace
{
std::string baseName (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

std::string hexAddress (std::uint64_t address)
{
    char text[24];
    // Zero-padded to 16 hex digits, so 0x401000 gives "0x0000000000401000"; 24 bytes fit "0x", 16
    // digits and the terminator.
    std::snprintf (text, sizeof (text), "0x%016llx", (unsigned long long) address);
    return text;
}
} // namespace

bool StopReport::isFaultSignal (int number) noexcept
{
    // SIGTRAP counts as a fault here; SIGABRT and SIGINT do not.
    return number == SIGSEGV || number == SIGFPE || number == SIGILL || number == SIGBUS || number == SIGTRAP;
}

std::string StopReport::signalName (int number)
{
    switch (number)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGBUS: return "SIGBUS";
        case SIGTRAP: return "SIGTRAP";
        case SIGABRT: return "SIGABRT";
        case SIGINT: return "SIGINT";
        case SIGSTOP: return "SIGSTOP";
        case SIGTERM: return "SIGTERM";
        case SIGKILL: return "SIGKILL";
        // Unlisted signals show as their number, so 99 gives "99".
        default: return std::to_string (number);
    }
}

std::string StopReport::format() const
{
    std::string reasonText;
    switch (reason)
    {
        case Reason::breakpoint:
            // Breakpoint id 2 at location 1 gives "breakpoint 2.1".
            reasonText = "breakpoint " + std::to_string (breakpointId) + "." + std::to_string (breakpointLocation);
            break;
        case Reason::signal:
            reasonText = isFaultSignal (signalNumber) ? "Exception: signal " + signalName (signalNumber)
                                                      : "signal " + signalName (signalNumber);
            break;
        // With no description the reason reads "none".
        case Reason::other: reasonText = description.empty() ? "none" : description; break;
    }

    std::string text = "Process " + std::to_string (processId) + " stopped\n";
    text += "* thread #" + std::to_string (threadIndex);
    if (! threadName.empty())
        text += ", name = '" + threadName + "'";
    text += ", stop reason = " + reasonText + "\n";

    text += "    frame #" + std::to_string (frameIndex) + ": " + hexAddress (frameAddress);
    if (! module.empty() || ! function.empty())
        text += " " + baseName (module) + "`" + function;
    if (! file.empty())
        text += " at " + baseName (file) + ":" + std::to_string (line) + ":" + std::to_string (column);
    text += "\n";
    return text;
}
} // namespace Toolchain

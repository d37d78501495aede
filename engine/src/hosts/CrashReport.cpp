/*
 * Turns faults and missing exports inside a mini-plugin into readable log text. A fault gets a
 * description of its exception code and a symbolised frame line. When the failure happens on the
 * audio thread, crashed() and missingExport() post an entry to the status's pendingReport instead
 * of printing it. printPending() later prints one entry plus a count of any left out. Every path
 * sets the status code and returns it.
 */
#include "engine/hosts/CrashReport.h"

#include "platform/DebuggerPresence.h"
#include "platform/Log.h"
#include "platform/Symboliser.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Engine
{
namespace
{
[[gnu::format (printf, 1, 2)]] std::string format (const char* pattern, ...)
{
    va_list arguments;
    va_start (arguments, pattern);
    va_list again;
    va_copy (again, arguments);
    // This first call only measures the text. It consumes the argument list, so the copy made
    // above feeds the second call.
    const int length = std::vsnprintf (nullptr, 0, pattern, arguments);
    va_end (arguments);

    std::string text;
    // A zero or negative length, meaning empty output or an encoding error, leaves the text empty.
    if (length > 0)
    {
        // One extra byte is allocated for vsnprintf's terminator; assign() then copies only the
        // length characters.
        std::vector<char> buffer ((std::size_t) length + 1);
        std::vsnprintf (buffer.data(), buffer.size(), pattern, again);
        text.assign (buffer.data(), (std::size_t) length);
    }

    va_end (again);
    return text;
}

const char* accessName (int access)
{
    switch (access)
    {
        case Platform::Fault::accessRead: return "read";
        case Platform::Fault::accessWrite: return "written";
        case Platform::Fault::accessExecute: return "executed";
        default: return "???";
    }
}

void print (const std::string& text) { Platform::Log::out (text); }
} // namespace

std::string CrashReport::describeCode (const Platform::Fault& fault)
{
    namespace Code = Platform::ExceptionCode;

    switch (fault.code)
    {
        case Code::accessViolation:
            // The instruction is shown as its offset within its module, as the Symboliser gives
            // it. The accessed address is shown raw.
            return format ("Access Violation: The instruction at module offset 0x%llX referenced memory at 0x%llX,"
                           " which could not be %s.\n",
                           (unsigned long long) Platform::Symboliser::describe (fault.instruction).moduleAddress,
                           (unsigned long long) fault.accessed, accessName (fault.access));

        case Code::stackOverflow: return "Stack overflow: the thread ran out of stack space.\n";
        case Code::integerDivideByZero: return "Integer division by zero.\n";
        case Code::integerOverflow: return "Integer overflow.\n";
        case Code::illegalInstruction: return "Illegal instruction: the processor cannot run this instruction.\n";
        case Code::breakpoint: return "Breakpoint: a breakpoint instruction was reached.\n";
        case Code::floatDivideByZero: return "Floating-point division by zero.\n";
        case Code::floatInexactResult: return "Floating-point result is inexact.\n";
        case Code::floatInvalidOperation: return "Invalid floating-point operation.\n";
        case Code::floatOverflow: return "Floating-point overflow.\n";
        case Code::floatUnderflow: return "Floating-point underflow.\n";
        default: return "No error information available.\n";
    }
}

std::string CrashReport::frameLine (std::uintptr_t address)
{
    const auto location = Platform::Symboliser::describe (address);
    const std::string function = location.function.empty() ? "??" : location.function;

    return format ("0x%0llX: %s(...)", (unsigned long long) location.moduleAddress, function.c_str())
        + format (" in %s\n", location.moduleFile.c_str());
}

std::string CrashReport::describe (const Platform::Fault& fault, std::uintptr_t entry)
{
    // A C++ exception, or a fault with no instruction address, is located by the called export's
    // entry address instead.
    const std::uintptr_t frame = fault.isCppException() || fault.instruction == 0 ? entry : fault.instruction;
    return format ("Exception 0x%x:\n%s", (unsigned int) fault.code, describeCode (fault).c_str()) + frameLine (frame);
}

std::string CrashReport::crashLine (const char* label, const char* name, int errorNumber)
{
    return format ("Crash in %s() function (%s): Error %d\n", label, name, errorNumber);
}

namespace
{
void printFault (const PluginStatus& status, const char* label, const Platform::Fault& fault, std::uintptr_t entry)
{
    // With a debugger attached, the full description is left out; the one-line crash summary is
    // printed in every case.
    if (! Platform::isDebuggerAttached())
        print (CrashReport::describe (fault, entry));

    print (CrashReport::crashLine (label, status.name, fault.errorNumber));
}

void printMissingExport (const PluginStatus& status, const char* label, int errorNumber)
{
    print (format ("Could not find %s function (%s):\n %d", label, status.name, errorNumber));
}
} // namespace

int CrashReport::crashed (PluginStatus& status, CallThread thread, const char* label, const Platform::Fault& fault,
                          std::uintptr_t entry)
{
    // The audio thread does not print here. The entry waits in pendingReport until printPending()
    // runs on another call.
    if (thread == CallThread::audio)
        status.pendingReport.post ({ PendingReport::Kind::fault, label, fault, entry, 0 });
    else
        printFault (status, label, fault, entry);

    status.code = statusCrashed;
    return statusCrashed;
}

int CrashReport::missingExport (PluginStatus& status, CallThread thread, const char* label)
{
    if (thread == CallThread::audio)
        status.pendingReport.post ({ PendingReport::Kind::missingExport, label, {}, 0, errno });
    else
        printMissingExport (status, label, errno);

    status.code = statusExportMissing;
    return statusExportMissing;
}

void CrashReport::noteMissingExport (const PluginStatus& status, const char* label)
{
    printMissingExport (status, label, errno);
}

void CrashReport::postText (PluginStatus& status, const char* text)
{
    status.pendingReport.post ({ PendingReport::Kind::text, text, {}, 0, 0 });
}

void CrashReport::printPending (PluginStatus& status)
{
    PendingReport::Entry entry;
    int leftOut = 0;
    // take() hands over one entry and counts how many were dropped. It returns false when nothing
    // is pending, and then nothing is printed.
    if (! status.pendingReport.take (entry, leftOut))
        return;

    switch (entry.kind)
    {
        case PendingReport::Kind::fault: printFault (status, entry.label, entry.fault, entry.entry); break;
        case PendingReport::Kind::missingExport: printMissingExport (status, entry.label, entry.errorNumber); break;
        case PendingReport::Kind::text: print (entry.label); break;
    }

    // For example, leftOut 1 prints "1 later failure of X not reported.", and leftOut 3 prints "3
    // later failures of X not reported.".
    if (leftOut > 0)
        print (format ("%d later failure%s of %s not reported.\n", leftOut, leftOut == 1 ? "" : "s", status.name));
}
} // namespace Engine

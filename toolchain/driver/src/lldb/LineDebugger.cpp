#include "LineDebugger.h"

#include "FrameDump.h"

#include "toolchain/driver/InputLines.h"
#include "toolchain/driver/StopReport.h"

#include "platform/SharedMemory.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <poll.h>
#include <string_view>
#include <unistd.h>

namespace Toolchain
{
namespace
{
constexpr const char* prompt = "(lldb) ";

// The SDK's replacements of abort and of a failed assert's report, which end in a trap.
bool isTrapFrame (lldb::SBFrame& frame)
{
    const char* name = frame.GetFunctionName();
    if (name == nullptr)
        return false;

    // lldb may write a C function of a C++ unit as "::name(...)".
    std::string_view function = name;
    while (function.starts_with (":"))
        function.remove_prefix (1);

    for (const std::string_view trap :
         { "MiniPlugin::trap(", "MiniPlugin::assertionFailed(", "miniPluginAssertionFailed(", "miniPluginAbort(" })
        if (function.starts_with (trap))
            return true;
    return false;
}

std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of (" \t");
    return text.substr (first, last - first + 1);
}
} // namespace

LineDebugger::LineDebugger (std::string programToRun, std::vector<std::string> programArguments, std::string name)
    : program (std::move (programToRun)), arguments (std::move (programArguments)), blockName (std::move (name))
{
    debugger = lldb::SBDebugger::Create (false);
    debugger.SetAsync (true);
    listener = debugger.GetListener();

    lldb::SBCommandReturnObject ignored;
    // The sound's source is a file its adapter includes: its lines only ever exist inlined.
    debugger.GetCommandInterpreter().HandleCommand ("settings set target.inline-breakpoint-strategy always", ignored);
    debugger.GetCommandInterpreter().HandleCommand ("settings set auto-confirm true", ignored);

    if (! blockName.empty())
    {
        block = std::make_unique<Debug::SharedMemory<Debug::State>> (blockName);
        if (! block->open())
            block.reset();
    }
}

LineDebugger::~LineDebugger()
{
    endProgram();
    lldb::SBDebugger::Destroy (debugger);
}

int LineDebugger::run()
{
    lldb::SBError error;
    target = debugger.CreateTarget (program.c_str(), nullptr, nullptr, false, error);
    if (! target.IsValid())
    {
        say (std::string ("error: ") + (error.GetCString() != nullptr ? error.GetCString() : "no target") + "\n");
        return 1;
    }

    say (std::string ("Current executable set to '") + program + "' (x86_64).\n" + prompt);

    InputLines input;
    char buffer[4096];

    while (! quitting)
    {
        pollfd descriptor { STDIN_FILENO, POLLIN, 0 };
        const int ready = ::poll (&descriptor, 1, 5);

        if (ready > 0)
        {
            const auto count = ::read (STDIN_FILENO, buffer, sizeof (buffer));
            if (count < 0 && (errno == EINTR || errno == EAGAIN))
                continue;

            // The plug-in that drove us is gone: leave nothing behind.
            if (count <= 0)
                break;

            for (const auto& line : input.append ({ buffer, (std::size_t) count }))
            {
                handleLine (line);
                if (quitting)
                    break;
            }
        }

        drainEvents();
    }

    endProgram();
    return exitCode;
}

void LineDebugger::handleLine (const std::string& rawLine)
{
    const auto line = trimmed (rawLine);

    if (line == "quit" || line == "q")
    {
        quitting = true;
        return;
    }

    if (line.empty())
    {
        say (prompt);
        return;
    }

    // The variables go into the block, where the plug-in's view reads them; the answer on
    // standard output is only the prompt, which the plug-in's reader passes over.
    if (line == "frame dump")
    {
        if (block == nullptr || block->get() == nullptr)
            say (std::string ("error: no shared block to write the variables into\n") + prompt);
        else if (! process.IsValid() || process.GetState() != lldb::eStateStopped)
            say (std::string ("error: the process is not stopped\n") + prompt);
        else
        {
            writeFrameDump (process.GetSelectedThread().GetSelectedFrame(), *block->get());
            say (prompt);
        }
        return;
    }

    if (line == "process launch" || line == "run" || line == "r")
    {
        std::string error;
        if (! launch (error))
        {
            say ("error: " + error + "\n" + prompt);
            exitCode = 1;
            quitting = true;
            return;
        }
        say (prompt);
        return;
    }

    lldb::SBCommandReturnObject result;
    debugger.GetCommandInterpreter().HandleCommand (line.c_str(), result);

    std::string text;
    if (result.GetOutputSize() > 0)
        text += result.GetOutput();
    if (result.GetErrorSize() > 0)
        text += result.GetError();
    say (text + prompt);
}

bool LineDebugger::launch (std::string& error)
{
    std::vector<const char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.c_str());
    argv.push_back (nullptr);

    lldb::SBLaunchInfo info (argv.data());
    info.SetListener (listener);
    info.SetEnvironmentEntries (const_cast<const char**> (environ), false);

    lldb::SBError launchError;
    process = target.Launch (info, launchError);
    if (launchError.Fail() || ! process.IsValid())
    {
        error = launchError.GetCString() != nullptr ? launchError.GetCString() : "the process did not start";
        return false;
    }

    say ("Process " + std::to_string (process.GetProcessID()) + " launched: '" + program + "' (x86_64)\n");
    return true;
}

void LineDebugger::drainEvents()
{
    lldb::SBEvent event;
    while (listener.GetNextEvent (event))
    {
        if (! lldb::SBProcess::EventIsProcessEvent (event))
            continue;

        const auto type = event.GetType();
        if ((type & (lldb::SBProcess::eBroadcastBitSTDOUT | lldb::SBProcess::eBroadcastBitSTDERR)) != 0)
            passProgramOutput();

        if ((type & lldb::SBProcess::eBroadcastBitStateChanged) != 0)
            reportState (event);
    }
}

void LineDebugger::passProgramOutput()
{
    char buffer[4096];
    for (std::size_t count; (count = process.GetSTDOUT (buffer, sizeof (buffer))) > 0;)
        tell ({ buffer, count });
    for (std::size_t count; (count = process.GetSTDERR (buffer, sizeof (buffer))) > 0;)
        tell ({ buffer, count });
}

void LineDebugger::reportState (lldb::SBEvent& event)
{
    const auto state = lldb::SBProcess::GetStateFromEvent (event);

    // lldb stops the process by itself (a library loaded, a breakpoint inserted) and lets
    // it go on: those stops are nobody's business.
    if (lldb::SBProcess::GetRestartedFromEvent (event))
        return;

    const auto id = std::to_string (process.GetProcessID());
    switch (state)
    {
        case lldb::eStateStopped: reportStop(); break;
        case lldb::eStateRunning: break;
        case lldb::eStateExited:
        {
            passProgramOutput();
            const auto* description = process.GetExitDescription();
            tell ("Process " + id + " exited with status = " + std::to_string (process.GetExitStatus())
                  + (description != nullptr ? std::string (" (") + description + ")" : std::string()) + "\n");
            break;
        }
        case lldb::eStateCrashed: tell ("Process " + id + " crashed\n"); break;
        case lldb::eStateDetached: tell ("Process " + id + " detached\n"); break;
        default: break;
    }
}

void LineDebugger::reportStop()
{
    StopReport report;
    report.processId = process.GetProcessID();

    auto thread = process.GetSelectedThread();
    for (std::uint32_t i = 0; i < process.GetNumThreads(); ++i)
    {
        auto candidate = process.GetThreadAtIndex (i);
        const auto reason = candidate.GetStopReason();
        if (reason != lldb::eStopReasonNone && reason != lldb::eStopReasonInvalid)
        {
            thread = candidate;
            process.SetSelectedThread (thread);
            break;
        }
    }

    report.threadIndex = thread.GetIndexID();
    if (const auto* name = thread.GetName())
        report.threadName = name;

    switch (thread.GetStopReason())
    {
        case lldb::eStopReasonBreakpoint:
            report.reason = StopReport::Reason::breakpoint;
            report.breakpointId = thread.GetStopReasonDataAtIndex (0);
            report.breakpointLocation = thread.GetStopReasonDataAtIndex (1);
            break;
        case lldb::eStopReasonSignal:
            report.reason = StopReport::Reason::signal;
            report.signalNumber = (int) thread.GetStopReasonDataAtIndex (0);
            // A breakpoint set while the harness runs can be hit before lldb has its site
            // on record: the server has already put the program counter back on the
            // breakpoint's address, but the stop arrives as a bare trap. A trap there is
            // that breakpoint; lldb steps over it on resume as it does for any other.
            if (report.signalNumber == SIGTRAP)
                if (const auto hit = plainBreakpointAt (thread.GetFrameAtIndex (0).GetPC()))
                {
                    report.reason = StopReport::Reason::breakpoint;
                    report.breakpointId = hit->first;
                    report.breakpointLocation = hit->second;
                }
            break;
        case lldb::eStopReasonException:
        {
            char description[256] = {};
            thread.GetStopDescription (description, sizeof (description));
            report.reason = StopReport::Reason::other;
            report.description = std::string ("Exception: ") + description;
            break;
        }
        default:
        {
            char description[256] = {};
            thread.GetStopDescription (description, sizeof (description));
            report.description = description;
            break;
        }
    }

    // A failed assert or an abort stops inside the SDK's trap: the code to look at is the
    // caller's.
    auto frame = thread.GetFrameAtIndex (0);
    if (report.reason == StopReport::Reason::signal)
    {
        for (std::uint32_t i = 0; i + 1 < thread.GetNumFrames() && isTrapFrame (frame); ++i)
            frame = thread.GetFrameAtIndex (i + 1);
        thread.SetSelectedFrame (frame.GetFrameID());
    }
    report.frameIndex = frame.GetFrameID();
    report.frameAddress = frame.GetPC();
    if (auto module = frame.GetModule(); module.IsValid())
        if (const auto* file = module.GetFileSpec().GetFilename())
            report.module = file;
    if (const auto* function = frame.GetFunctionName())
        report.function = function;

    auto entry = frame.GetLineEntry();
    if (entry.IsValid() && entry.GetFileSpec().GetFilename() != nullptr)
    {
        report.file = entry.GetFileSpec().GetFilename();
        report.line = entry.GetLine();
        report.column = entry.GetColumn();
    }

    // The audio path stops waiting for the stopped harness now, not when the plug-in's
    // debugger next reads this.
    if (block != nullptr && block->get() != nullptr)
        block->get()->setFlags (Debug::stoppedFlag);

    tell (report.format());
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> LineDebugger::plainBreakpointAt (lldb::addr_t address)
{
    for (std::uint32_t i = 0; i < target.GetNumBreakpoints(); ++i)
    {
        auto breakpoint = target.GetBreakpointAtIndex (i);
        auto location = breakpoint.FindLocationByAddress (address);
        // Only a plain breakpoint: one with a condition, a count to pass or a command to go
        // on is lldb's to judge.
        if (breakpoint.IsEnabled() && location.IsValid() && location.IsEnabled() && breakpoint.GetCondition() == nullptr
            && breakpoint.GetIgnoreCount() == 0 && ! breakpoint.GetAutoContinue())
            return std::pair { (std::uint64_t) breakpoint.GetID(), (std::uint64_t) location.GetID() };
    }
    return std::nullopt;
}

void LineDebugger::tell (const std::string& text)
{
    // Whatever happens in the program while the prompt waits starts a line of its own, as
    // the reader of this output takes a line that begins with the prompt for the prompt.
    say (atLineStart ? text : "\n" + text);
}

void LineDebugger::say (const std::string& text)
{
    if (text.empty())
        return;
    atLineStart = text.back() == '\n';

    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0)
    {
        const auto written = ::write (STDOUT_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= (std::size_t) written;
    }
}

void LineDebugger::endProgram()
{
    if (process.IsValid())
    {
        const auto state = process.GetState();
        if (state != lldb::eStateExited && state != lldb::eStateDetached && state != lldb::eStateInvalid)
            process.Kill();
        process.Clear();
    }

    // Whoever maps the block last of the peers removes its name; a harness that never got
    // to it leaves that to us.
    if (! blockName.empty())
        Platform::SharedMemory::removeName (blockName);
}
} // namespace Toolchain

/*
 * Runs a debugging session for a project: a driver tool is started under lldb as a child process,
 * and a fixed list of steps (start, launch, attach, debug, detach, stop) is worked through, one
 * per call to advance(). Each call first drains the child's output into a transcript parser, and
 * the events it yields set breakpoints and raise or clear flags in a shared block that the
 * processor's debug instance reads. Breakpoints taken from the source documents wait in the
 * project's list until the harness reports ready, and are then sent. Later ones are kept in a
 * local vector, and a breakpoint's position there plus one is the number used to enable or disable
 * it. Teardown detaches the instance, sends kill and quit, and kills the tool if it outlives the
 * timeout.
 */
#include "workspace/debugger/Debugger.h"

#include "engine/debug/DebugInstance.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "platform/Log.h"
#include "toolchain/Folders.h"
#include "workspace/Host.h"
#include "workspace/project/ProjectRecord.h"

#include <algorithm>
#include <cstring>

namespace Code
{
namespace
{
// How long "quit" may take before the debugger is ended the hard way.
constexpr int quitMilliseconds = 3000;

// Keeps only printable characters other than double quote, backtick and backslash, then quotes the
// result if it holds a space, tab or apostrophe. For example "my osc.cpp" becomes "\"my
// osc.cpp\"", while "osc.cpp" is returned as it is.
juce::String fileNameForLldb (const juce::File& file)
{
    // One line is one command, and lldb evaluates what stands between backticks: a file's
    // name must not be able to add either. What is dropped cannot match, so such a
    // breakpoint stays pending.
    juce::String name;
    for (const auto c : file.getFileName())
        if (c >= 0x20 && c != 0x7f && c != '"' && c != '`' && c != '\\')
            name += c;

    // Unquoted, a blank would split the name into two arguments of the breakpoint command.
    return name.containsAnyOf (" \t'") ? name.quoted() : name;
}
} // namespace

// The breakpoints set in the documents are gathered here, before any step runs. They are held in
// the project's list so that the harness can receive them once it is ready.
Debugger::Debugger (ProjectRecord& projectToDebug, int /*flags*/, Host* hostToUse, Places placesToUse)
    : project (projectToDebug), host (hostToUse), places (std::move (placesToUse))
{
    if (places.driver == juce::File())
        places.driver = Toolchain::getToolchainFolder().getChildFile ("vemra");
    if (places.buildFolder == juce::File())
        places.buildFolder = Toolchain::getProjectsFolder().getChildFile ("build");

    // The list is rebuilt from the documents, so entries from an earlier session are not sent a
    // second time.
    project.breakpointList.clear();
    for (int i = 0; i < project.getNumSources(); ++i)
    {
        auto& source = project.getSource (i);
        juce::Array<int> lines;
        source.getDocument().getBreakpoints (lines);
        for (const int line : lines)
            project.breakpointList.add ({ source.getFile().getFullPathName(), line });
    }

    // If creation fails, blockReady stays false and startDebugHarness fails the session with a
    // message instead of starting the tool.
    blockReady = block.create();
    if (blockReady)
        block.get()->setFlags (Debug::notYetDebuggingFlag);

    // The order is the session's order. nextStep indexes this list, and detachIfDebugging treats
    // index 4 as "the debugging step has run"; inserting a step shifts that.
    steps = { { "Initialising...", &Debugger::startDebugHarness }, { "Starting...", &Debugger::launchDebuggee },
              { "Attaching...", &Debugger::attachDebugInstance },  { "Debugging...", &Debugger::holdWhileDebugging },
              { "Detaching...", &Debugger::detachStep },           { "Stopping...", &Debugger::stopDebugHarness } };
}

Debugger::~Debugger()
{
    // Detaching first clears the instance's pointer to the shared block before the tool and the
    // members go.
    detach();

    if (tool != nullptr && tool->isRunning())
    {
        write ("process kill\r\nquit\r\n");
        // Gives the debugger quitMilliseconds to end after quit; if it is still running after
        // that, it is killed.
        if (! tool->waitForProcessToFinish (quitMilliseconds))
            tool->kill();
    }
    tool.reset();
}

//==============================================================================
juce::String Debugger::breakpointCommand (const juce::File& file, int line)
{
    return "breakpoint set -f " + fileNameForLldb (file) + " -l " + juce::String (line);
}

double Debugger::currentSampleRate() const
{
    auto* processor = host != nullptr ? host->getProcessor() : nullptr;
    const double rate = processor != nullptr ? processor->getSampleRate() : 0.0;
    // With no host, no processor, or a rate that is not positive, 44100 is used, so the harness is
    // always started with a positive rate.
    return rate > 0.0 ? rate : 44100.0;
}

Debug::Instance* Debugger::findDebugInstance() const
{
    auto* processor = host != nullptr ? host->getProcessor() : nullptr;
    // The cast yields null when the plugin is not a Debug::Instance, and callers treat that as
    // having nothing to attach or detach.
    return processor != nullptr ? dynamic_cast<Debug::Instance*> (processor->getPlugin()) : nullptr;
}

//==============================================================================
void Debugger::startDebugHarness()
{
    // The library is expected at <build folder>/<project name>.so.
    const auto library = places.buildFolder.getChildFile (project.getName() + ".so");
    const auto driver = places.driver.getFullPathName();

    std::string reason;
    // The checks run in order, and the first that fails gives the reason reported.
    if (! places.driver.existsAsFile())
        reason = driver.toStdString() + " is missing";
    else if (! blockReady)
        reason = "the shared block could not be created";

    if (reason.empty())
    {
        // The rate given to the harness is recorded so that advance() can stop debugging when the
        // host's rate moves away from it.
        attachedRate = currentSampleRate();
        tool = std::make_unique<Platform::ChildProcess>();
        // The driver runs lldb with itself as the target; after "--" come the target's own
        // arguments: -host, the library path, the block's name and the rate with one decimal
        // (48000 gives "48000.0").
        const std::vector<std::string> arguments { driver.toStdString(),
                                                   "-lldb",
                                                   driver.toStdString(),
                                                   "--",
                                                   "-host",
                                                   library.getFullPathName().toStdString(),
                                                   block.getName(),
                                                   juce::String (attachedRate, 1).toStdString() };
        // Stdin is opened so that write() can send lldb commands, and stdout and stderr are what
        // readOutput() collects.
        if (! tool->startArguments (arguments,
                                    Platform::ChildProcess::wantStdOut | Platform::ChildProcess::wantStdErr
                                        | Platform::ChildProcess::wantStdIn))
        {
            reason = driver.toStdString() + " could not be started";
            tool.reset();
        }
    }

    if (reason.empty())
        return;

    // The message goes both to the log and to the output handed out by takeOutput(). Setting
    // failed makes the next advance() detach and report the session as finished.
    const auto message = "Could not launch debugger: " + reason + "\n";
    Platform::Log::out (message);
    output << message;
    failed = true;
}

void Debugger::launchDebuggee() { write ("process launch\r\n"); }

void Debugger::attachDebugInstance()
{
    // Without a debug instance or a ready block, nothing is attached and the session goes on.
    if (auto* instance = findDebugInstance(); instance != nullptr && blockReady)
        instance->attach (&block);
}

// While held stays true, isBusy() keeps advance() on this step. The hold ends when the tool exits
// or when detachIfDebugging() clears it.
void Debugger::holdWhileDebugging() { held = tool != nullptr && tool->isRunning(); }

void Debugger::detachStep() { detach(); }

// The kill is sent before quit, and advance() then waits, up to the deadline, for the tool to end.
void Debugger::stopDebugHarness() { write ("process kill\r\nquit\r\n"); }

//==============================================================================
bool Debugger::isBusy() const
{
    // Busy means the tool runs and either the debugging step holds or some written command has not
    // had its output read yet.
    const bool running = tool != nullptr && tool->isRunning();
    return running && (held || ! drained);
}

// Returns true once the session is over, whether by failure or after the last step; false means
// advance() should be called again. Each call reads the output first, so events are handled before
// any further step starts.
bool Debugger::advance()
{
    if (tool != nullptr)
        readOutput();

    // The harness computes at the rate it was started with: another rate is another run.
    if (held && attachedRate > 0.0 && currentSampleRate() != attachedRate)
    {
        output << "The sample rate changed: debugging stops.\n";
        // This only has an effect while the debugging step holds; at other steps the rate check
        // changes nothing.
        detachIfDebugging();
    }

    if (isBusy())
        return false;

    // The tool has ended on its own: its last output is read, and a nonzero exit code counts as a
    // failure. The hold is dropped so the session cannot stay busy.
    if (tool != nullptr && ! tool->isRunning())
    {
        readOutput();
        failed = failed || tool->getExitCode() != 0;
        tool.reset();
        held = false;
    }

    if (failed)
    {
        // A failure ends the session at once: the remaining steps are skipped and the instance is
        // detached.
        detach();
        return true;
    }

    if (nextStep >= (int) steps.size())
    {
        // "quit" was sent: wait for the debugger to end, but not for ever.
        if (tool != nullptr && quitDeadline == 0)
            quitDeadline = juce::Time::getMillisecondCounter() + quitMilliseconds;
        if (tool != nullptr && juce::Time::getMillisecondCounter() < quitDeadline)
            return false;
        if (tool != nullptr)
            tool->kill();
        tool.reset();
        return true;
    }

    // nextStep is advanced before the step runs, so steps[nextStep - 1] is the step in progress,
    // which getStatusText() and getProgress() rely on. A step that fails makes this call return
    // true.
    const auto& step = steps[(size_t) nextStep++];
    (this->*step.operation)();
    return failed;
}

juce::String Debugger::getStatusText() const
{
    // The flags in the block take precedence over the step's message. Paused and exception are
    // tested before stopped because a stop sets stopped together with one of them.
    const auto flags = block.get() != nullptr ? block.get()->loadFlags() : 0u;
    if ((flags & Debug::pausedFlag) != 0)
        return "Debugging paused.";
    if ((flags & Debug::exceptionFlag) != 0)
        return "Debugging exception.";
    if ((flags & Debug::stoppedFlag) != 0)
        return "Debugging stopped.";

    // The clamp covers the start, when nextStep 0 shows "Initialising...". With nextStep 4 the
    // text is "Debugging...", or "Debugging... failed." after a failure.
    const juce::String message = steps[(size_t) std::clamp (nextStep - 1, 0, (int) steps.size() - 1)].message;
    return failed ? message + " failed." : message;
}

// With six steps, after three have run this gives 0.5.
double Debugger::getProgress() const { return (double) nextStep / (double) steps.size(); }

//==============================================================================
void Debugger::readOutput()
{
    // Reads in 4096-byte chunks until a read returns nothing, then marks the output drained.
    char buffer[4096];
    std::string text;
    for (;;)
    {
        const int count = tool->readProcessOutput (buffer, (int) sizeof (buffer), true);
        if (count <= 0)
            break;
        text.append (buffer, (size_t) count);
    }
    drained = true;

    if (text.empty())
        return;

    // The raw text is passed on to the visible output, told whether the tool has ended. The
    // transcript's events are then handled in the order they were parsed.
    outputText.append (text, output, ! tool->isRunning());
    for (const auto& event : transcript.append (text))
        handle (event);
}

void Debugger::handle (const DebuggerTranscript::Event& event)
{
    using Type = DebuggerTranscript::Event::Type;
    auto* state = block.get();

    switch (event.type)
    {
        // The harness is ready: every breakpoint queued in the project's list is sent, and the
        // not-yet-debugging flag is cleared.
        case Type::harnessReady:
            harnessReady = true;
            for (const auto& [file, line] : project.breakpointList)
                setBreakpoint (juce::File (file), (int) line);
            if (state != nullptr)
                state->clearFlags (Debug::notYetDebuggingFlag);
            break;

        case Type::stopped:
            if (state != nullptr)
            {
                // The clear is bounded by the capacity, so a recorded length larger than the
                // buffer cannot make memset write past it.
                const auto length = std::min<std::uint64_t> (state->textLength, Debug::textCapacity);
                std::memset (state->text, 0, (size_t) length);
                state->textLength = 0;
                state->harnessWord = 0;
            }
            // The shared text and word are reset before the frame dump is requested.
            write ("frame dump\r\n");
            if (state != nullptr)
                state->setFlags (Debug::stoppedFlag);

            stopFile = event.file;
            // A stop without a file keeps line and column at 0, whatever the frame line held.
            stopLine = event.file.empty() ? 0 : event.line;
            stopColumn = event.file.empty() ? 0 : event.column;

            // Only a breakpoint or an exception adds a second flag; any other stop reason leaves
            // just the stopped flag.
            if (state != nullptr && event.reason == DebuggerTranscript::Event::Reason::breakpoint)
                state->setFlags (Debug::pausedFlag);
            else if (state != nullptr && event.reason == DebuggerTranscript::Event::Reason::exception)
                state->setFlags (Debug::exceptionFlag);
            break;

        case Type::resuming:
            // Clearing both flags here lets getStatusText() fall back to the step message while
            // the process runs.
            if (state != nullptr)
                state->clearFlags (Debug::stoppedFlag | Debug::pausedFlag);
            break;

        case Type::processLine: Platform::Log::out (event.text + "\n"); break;
    }
}

void Debugger::write (const juce::String& lines)
{
    // Without a tool this is a no-op, and drained is left as it is.
    if (tool == nullptr)
        return;

    // Marks a reply as outstanding, so isBusy() reports busy until readOutput() runs.
    drained = false;
    const auto utf8 = lines.toStdString();
    tool->writeToStdin (utf8.data(), (int) utf8.size());
}

// Hands over the text collected so far and leaves the buffer empty, so each piece of text is
// returned once.
juce::String Debugger::takeOutput() { return std::exchange (output, {}); }

//==============================================================================
void Debugger::detach()
{
    // Sets the detach-requested flag on whatever block the instance holds, then clears its
    // pointer. Without an instance this does nothing.
    auto* instance = findDebugInstance();
    if (instance == nullptr)
        return;

    if (auto* attached = instance->getBlock(); attached != nullptr && attached->get() != nullptr)
        attached->get()->setFlags (Debug::detachRequestedFlag);
    instance->attach (nullptr);
}

bool Debugger::detachIfDebugging()
{
    // nextStep is 4 only after holdWhileDebugging (index 3) has run and before detachStep has.
    // Only then is the instance detached and the hold dropped, so the next advance() moves on to
    // detaching; the return value tells whether this happened.
    if (nextStep != 4)
        return false;

    detach();
    held = false;
    return true;
}

void Debugger::resume()
{
    // The stop location and the shared text and word are cleared before "thread continue" is sent.
    stopFile = {};
    stopLine = stopColumn = 0;

    if (auto* state = block.get())
    {
        const auto length = std::min<std::uint64_t> (state->textLength, Debug::textCapacity);
        std::memset (state->text, 0, (size_t) length);
        state->textLength = 0;
        state->harnessWord = 0;
        // The slot's samples are the audio thread's: while the process is stopped it clears
        // them itself with every block, and a hand-over writes the input before the harness
        // reads it, so clearing them here too would only race with it.
        state->clearFlags (Debug::timedOutFlag);
    }
    write ("thread continue\r\n");
}

void Debugger::sendCommand (const juce::String& command)
{
    // Trailing CR and LF are trimmed and exactly one CR LF is added, so "bt\n" goes out as
    // "bt\r\n". An empty command sends nothing.
    auto line = command.trimCharactersAtEnd ("\r\n");
    if (line.isNotEmpty())
        write (line + "\r\n");
}

//==============================================================================
void Debugger::setBreakpointEnabled (const juce::File& file, int line, bool enabled)
{
    // Before the harness is ready, only the project's list changes. Afterwards, enabling goes
    // through setBreakpoint() and disabling goes by the tracked number.
    const juce::String path = file.getFullPathName();

    // Until the harness is there, the project's list is what goes out when it is.
    if (! harnessReady)
    {
        // Removing before adding keeps a line that is enabled twice from being queued twice.
        project.breakpointList.removeFirstMatchingValue ({ path, line });
        if (enabled)
            project.breakpointList.add ({ path, line });
        return;
    }

    if (enabled)
    {
        setBreakpoint (file, line);
        return;
    }

    // The number is the breakpoint's position plus one, so the first one tracked is disabled with
    // "breakpoint disable 1". A breakpoint that was never tracked is not sent.
    const auto listed = std::find (breakpoints.begin(), breakpoints.end(), std::make_pair (path, line));
    if (tool != nullptr && listed != breakpoints.end())
        write ("breakpoint disable " + juce::String ((int) (listed - breakpoints.begin()) + 1) + "\r\n");
}

void Debugger::setBreakpoint (const juce::File& file, int line)
{
    // Without a running tool, the call is dropped and nothing is tracked.
    if (tool == nullptr)
        return;

    const std::pair<juce::String, int> breakpoint { file.getFullPathName(), line };
    const auto listed = std::find (breakpoints.begin(), breakpoints.end(), breakpoint);
    // A breakpoint already set is enabled again by its number instead of being set a second time.
    if (listed != breakpoints.end())
    {
        write ("breakpoint enable " + juce::String ((int) (listed - breakpoints.begin()) + 1) + "\r\n");
        return;
    }

    // The breakpoint is appended in the same order as its set command, so its position plus one
    // stays its number.
    breakpoints.push_back (breakpoint);
    write (breakpointCommand (file, line) + "\r\n");
}
} // namespace Code

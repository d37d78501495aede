// The step debugger: runs the loaded debug build of the project in the debug harness under
// the toolchain's line debugger, and sends the plug-in's audio through the harness while it
// runs. Like a build it advances one step per tick of the window's timer, all on the
// message thread:
//   "Initialising..."  creates nothing new: starts the line debugger over the harness
//   "Starting..."      "process launch"
//   "Attaching..."     the processor's mini-plugin host sends its blocks through the block
//   "Debugging..."     held while the debugger runs, until detachIfDebugging
//   "Detaching..."     the host plays its own mini-plugin again
//   "Stopping..."      "process kill" and "quit"
// The block is created with the debugger and named on the harness's command line with the
// processor's sample rate; a change of that rate while attached ends the run. The debugger's
// output reaches the console (takeOutput) and is read for stops (DebuggerTranscript): the
// block's flags then tell the audio path and the panel what happened.
#pragma once

#include "records/Utf8Stream.h"
#include "workspace/debugger/DebuggerTranscript.h"
#include "workspace/panel/DebugSession.h"

#include "engine/debug/DebugSharedMemory.h"
#include "platform/ChildProcess.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Debug
{
class Instance;
}

namespace Code
{
class Host;
class ProjectRecord;

class Debugger : public DebugSession
{
public:
    /** Where the debugger finds its programs and the build; empty: the installed ones. */
    struct Places
    {
        juce::File driver;      // the toolchain's driver, "vemra"
        juce::File buildFolder; // where <Name>.so is
    };

    /** Rebuilds the project's breakpoint list from its documents, creates the shared block
        (flags "not yet debugging") and sets up the steps; starts nothing. */
    Debugger (ProjectRecord& project, int flags, Host* host, Places places = {});
    ~Debugger() override;

    bool advance() override;
    juce::String getStatusText() const override;
    double getProgress() const override;

    void detach() override;
    bool detachIfDebugging() override;
    void resume() override;
    void sendCommand (const juce::String& command) override;

    juce::String getStopFile() const override { return stopFile; }
    int getStopLine() const override { return stopLine; }
    int getStopColumn() const override { return stopColumn; }
    juce::String takeOutput() override;

    Debug::State* getSharedBlock() override { return block.get(); }
    void setBreakpointEnabled (const juce::File& file, int line, bool enabled) override;

    bool hasFailed() const noexcept { return failed; }
    /** The breakpoints sent so far; a breakpoint's number in the debugger is its index + 1. */
    const std::vector<std::pair<juce::String, int>>& getBreakpoints() const noexcept { return breakpoints; }
    const std::string& getBlockName() const noexcept { return block.getName(); }
    /** The process id of the line debugger, 0 without one. */
    std::uint32_t getDebuggerProcessId() const { return tool != nullptr ? tool->getProcessId() : 0; }

    /** The line lldb reads for a breakpoint at `line` of `file`: the file's name only,
        quoted when it holds a blank or a single quote; control characters, double quotes,
        backticks and backslashes are dropped from it, so a name can neither add a command
        nor have lldb evaluate anything. */
    static juce::String breakpointCommand (const juce::File& file, int line);

private:
    struct Step
    {
        const char* message;
        void (Debugger::*operation)();
    };

    void startDebugHarness();
    void launchDebuggee();
    void attachDebugInstance();
    void holdWhileDebugging();
    void detachStep();
    void stopDebugHarness();

    bool isBusy() const;
    void readOutput();
    void handle (const DebuggerTranscript::Event& event);
    void write (const juce::String& lines);
    void setBreakpoint (const juce::File& file, int line);
    Debug::Instance* findDebugInstance() const;
    double currentSampleRate() const;

    ProjectRecord& project;
    Host* host;
    Places places;
    Debug::SharedMemory<Debug::State> block;
    std::unique_ptr<Platform::ChildProcess> tool;
    DebuggerTranscript transcript;

    std::vector<Step> steps;
    int nextStep = 0;
    bool failed = false, drained = true, held = false, blockReady = false, harnessReady = false;
    double attachedRate = 0.0;
    juce::uint32 quitDeadline = 0;

    juce::String output;
    MiniPlugin::Utf8Stream outputText; // a character cut between two reads waits for its end
    juce::String stopFile;
    int stopLine = 0, stopColumn = 0;
    std::vector<std::pair<juce::String, int>> breakpoints;
};
} // namespace Code

// Turns the open project into a loaded mini-plugin, ticked by the window's timer: save the
// sources, compile the sound and the SDK's include unit, have the build tool write
// the source capsule and compile it, link, clean up, and swap the new mini-plugin into the
// audio path through Code::Host. The mini-plugin's host keeps the user's control values
// across the swap where the controls still match (it holds them while nothing is loaded, so
// the host's automation during the swap is kept too). Only the tools and the pause after
// success take ticks: a step that starts no tool runs on into the next within its tick.
//
// Every compiler and tool run is a child process working in the project folder (the
// process's own working folder is never touched: the host and other plug-ins share it). A
// tick reads whatever output is ready and never waits for a process, so the window keeps
// painting during a build. Message thread only.
#pragma once

#include "platform/ChildProcess.h"
#include "records/Utf8Stream.h"
#include "toolchain/TextResources.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MiniPlugin
{
struct Parameters;
}

namespace Code
{
class HeaderPrecompiler;
class Host;
class ProjectRecord;

class Builder
{
public:
    enum Flags
    {
        dspLanguage = 1, // the sound's entry is its ".v" source; otherwise its ".cpp" source
        debugBuild = 2
    };

    /** A build of the project (which must outlive the builder) with the given flags; the
        host (may be null) swaps the mini-plugin at the end. Creates the capsule workspace and the build folder; starts nothing.
        `adapters` supplies the Sound adapter's texts (the plug-in's resources by default). */
    Builder (ProjectRecord& project, int flags, Host* host, Toolchain::TextLookup adapters = {});

    /** Kills a running tool and removes this build's capsule workspace. */
    virtual ~Builder();

    /** The step message, followed by " failed." once the build failed. */
    virtual juce::String getStatusText() const;

    /** False once the build failed or every step ran; otherwise true while a tool runs or the
        pause after success lasts. */
    virtual bool isBusy() const;

    /** True while a step's compiler or tool runs. */
    bool isRunningTool() const { return tool != nullptr && tool->isRunning(); }

    /** True during the pause after "Build successful.", once every other step has run. */
    bool isPausingAfterSuccess() const noexcept
    {
        return pause.state == Pause::pausingAfterSuccess && pause.isTimerRunning();
    }

    /** Runs the next step, and on into the steps after it while each has started no tool
        and left nothing to wait for; true once the build has ended (failed, or on the tick
        after the last step). */
    virtual bool advance();

    /** "Initialising..." before the first step, then the current step's message. */
    juce::String getStepMessage() const;

    /** The message of the step at a 0-based index, empty outside the table: a tick may run
        several steps, and a watcher of the statuses reads those it passed over. */
    juce::String getStepMessage (int step) const;

    int getCurrentStep() const noexcept { return currentStep; }
    int getNumSteps() const noexcept { return (int) steps.size(); }

    /** The share of the steps done, 0 to 1: the current step over the last step's index; a
        builder of one step reads 1 once it started. */
    double getProgress() const noexcept;

    bool hasFailed() const noexcept { return failed; }
    bool isDebugBuild() const noexcept { return (flags & debugBuild) != 0; }

    /** Messages and tool output, for the console and the diagnostics. */
    const juce::String& getLog() const noexcept { return log; }

    /** Every command line started so far, in order. */
    const juce::StringArray& getCommandLines() const noexcept { return commandLines; }

    const juce::File& getCapsuleWorkspace() const noexcept { return capsuleWorkspace; }
    const juce::File& getBuildFolder() const noexcept { return buildFolder; }
    const juce::File& getIncludeObject() const noexcept { return includeObject; }

    /** The options every compile of this build is given, ending with "-DPLUGIN_NAME=" and
        the sound's name. */
    juce::String getCompileOptions() const;

    /** Quotes a path for the log's command lines: the path and suffix with every double
        quote written as backslash plus double quote, enclosed in double quotes. (Tools are
        given the path itself, as one argument.) */
    static juce::String quotePath (const juce::String& path, const juce::String& suffix = {});

    /** True for a C++ identifier of 1 to 128 ASCII letters, digits and "_" (the only sound
        names that reach a command line; the build tool's rule). */
    static bool isValidSoundName (const juce::String& name);

    /** Where a build of the project goes, and so where its last release build is: a live
        session's copy (whose SDK folder exists) builds into "build/standalone" beside that
        folder, any other project into the projects folder's "build". */
    static juce::File buildFolderFor (const ProjectRecord& project);

    /** Makes the next include step compile whatever is cached, as the first one after the
        plug-in module was loaded does. */
    static void forgetIncludeObjects() noexcept;

    /** The precompiler whose headers the sound's compile uses once they are ready, and
        which it asks for them (null, the default: the unit is always compiled whole). Set
        before the first step; it must outlive the builder. */
    void usePrecompiler (HeaderPrecompiler* headers) noexcept { precompiler = headers; }

    /** The folder of the header the sound's compile used or would use (empty for a unit
        no header stands in for). */
    const juce::File& getHeaderFolder() const noexcept { return headerFolder; }

    /** A compiler, linker or build-tool run. Its destructor kills a process that still runs. */
    class Tool : public Platform::ChildProcess
    {
    public:
        explicit Tool (juce::String commandLineToRun) : commandLine (std::move (commandLineToRun)) {}
        ~Tool() override;

        /** Appends whatever output is waiting to the log without waiting for more; a UTF-8
            sequence cut between two reads waits for its end. True when the log is not
            empty. */
        bool readOutput (juce::String& log);

        /** Appends all remaining output; used once the process has ended. */
        void readRemainingOutput (juce::String& log);

        const juce::String commandLine;
        bool started = false;
        bool drained = false;
        /** The precompiled header it uses: its output is held until the compile is known to
            stand, neither refusing the header nor losing the list of the headers it read. */
        juce::File header;
        juce::String heldOutput;
        /** Run once the process ended with exit code 0; false fails the build. */
        std::function<bool()> onSuccess;

    private:
        MiniPlugin::Utf8Stream text;
    };

    class Pause : public juce::Timer
    {
    public:
        ~Pause() override { stopTimer(); }
        void timerCallback() override
        {
            state = none;
            stopTimer();
        }

        enum State
        {
            none,
            heldByDebugger,
            pausingAfterSuccess
        };
        State state = none;
    };

protected:
    struct Step
    {
        juce::String message;
        std::function<void()> run;
    };

    std::vector<Step> steps;
    int currentStep = -1;
    bool failed = false;
    juce::String log;
    std::unique_ptr<Tool> tool;
    Pause pause;

    /** One tool run: the argument vector it is started with (a path is always one argument,
        whatever it holds) and the line the log shows. */
    struct Command
    {
        std::vector<std::string> arguments;
        juce::String text;

        /** Appends our own option text (never a path or a user's text), split at blanks. */
        Command& words (const juce::String& options);
        /** Appends a path and suffix as one argument, shown quoted. */
        Command& path (const juce::String& path, const juce::String& suffix = {});
        Command& then (const Command& more);
    };

    /** Starts a tool in the project folder; a start that fails is reported on the next tick. */
    void startTool (const Command& command, std::function<bool()> onSuccess = {});

private:
    ProjectRecord& project;
    Host* host;
    int flags;
    Toolchain::TextLookup adapters;

    HeaderPrecompiler* precompiler = nullptr;

    juce::File projectFolder, buildFolder, dataFolder, includeFolder, includeObject, capsuleWorkspace;
    juce::File objectFolder, headerFolder;
    juce::MemoryBlock optionKey;              // the include object's key: the options and the toolchain
    Command wholeUnit;                        // the sound's compile without the header, for a refused one
    juce::String unitHeader;                  // the adapter's header the sound's unit begins with
    juce::String compiler, includeObjectPart; // compiler: the driver's path
    juce::StringArray dependencyFiles, commandLines;
    juce::int64 sourceTime = 0;

    /** The option of an optimisation index, clamped to the levels there are. */
    static juce::String optimisationFlag (int index);
    /** A fresh random name part; empty only when the system's random source fails. */
    static juce::String freshName();

    Command getCompileArguments() const;
    Command getDependencyOption();
    Command compileLine (const juce::String& source, const juce::String& object, bool withDependencies);
    juce::String soundName() const;
    bool isSynth() const;
    bool isSound() const;
    bool isLiveCopy() const;

    void saveSources();
    void installSoundAdapter();
    void compileNoteSource();
    void compileSynthSource();
    void compileUnit (const juce::String& unit, const juce::String& adapterHeader);
    juce::File findPrecompiledHeader();
    void restartUnitWhole();
    void compileIncludes();
    void stageSourceEmbedding();
    void compileSourceCapsule();
    void linkMiniPlugin();
    void cleanBuildFiles();
    void reloadMiniPlugin();
    void pauseAfterSuccess();

    void checkReloadedControls();
    void finishTool();

    JUCE_DECLARE_NON_COPYABLE (Builder)
};
} // namespace Code

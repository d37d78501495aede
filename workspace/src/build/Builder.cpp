// The builder's frame: its folders and keys, the command lines, the ticks that run the step
// table and its tools, and the sound's compile with the adapter's precompiled header.
#include "workspace/build/Builder.h"

#include "workspace/build/HeaderPrecompiler.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "platform/RandomName.h"
#include "tool/jobs/CompilerIdentity.h"
#include "tool/project/CompilerOptions.h"
#include "toolchain/Folders.h"
#include "toolchain/WholeFile.h"
#include "workspace/project/Fnv1a.h"
#include "workspace/project/ProjectRecord.h"

#include <miniplugin.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace Code
{
namespace
{
// The folder with every link followed, so a capsule workspace is recognised as lying in
// the cache however either was reached.
juce::File finalPath (const juce::File& file)
{
    std::error_code error;
    const auto resolved = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    return error ? file : juce::File (juce::String (resolved.string()));
}
} // namespace

juce::String Builder::optimisationFlag (int index)
{
    const auto& flags = Tarpo::optimisationFlags;
    const auto flag = flags[(size_t) juce::jlimit (0, (int) flags.size() - 1, index)];
    return juce::String (flag.data(), flag.size());
}

juce::String Builder::freshName()
{
    const auto digits = Platform::randomHexDigits (32);
    return digits ? juce::String (digits.value()) : juce::String();
}

//==============================================================================
Builder::Tool::~Tool()
{
    if (isRunning())
        kill();
}

bool Builder::Tool::readOutput (juce::String& log)
{
    char buffer[4096];
    for (;;)
    {
        const auto got = readProcessOutput (buffer, (int) sizeof (buffer), true);
        if (got <= 0)
            break;
        text.append ({ buffer, (size_t) got }, log, false);
    }

    return log.isNotEmpty();
}

void Builder::Tool::readRemainingOutput (juce::String& log) { text.append (readAllProcessOutput(), log, true); }

//==============================================================================
Builder::Builder (ProjectRecord& projectToBuild, int buildFlags, Host* hostToUse, Toolchain::TextLookup adapterTexts)
    : project (projectToBuild), host (hostToUse), flags (buildFlags),
      adapters (adapterTexts ? std::move (adapterTexts) : Toolchain::TextLookup (Toolchain::findTextResourceText))
{
    dataFolder = Toolchain::getToolchainFolder();
    includeFolder = Toolchain::getSdkIncludeFolder();
    projectFolder = project.getFolder();

    const auto cache = dataFolder.getChildFile ("cache");
    (void) Toolchain::createFolder (cache);

    const auto workspaceName = freshName();
    capsuleWorkspace = cache.getChildFile ("source-" + workspaceName);
    if (workspaceName.isEmpty() || ! Toolchain::createFolder (capsuleWorkspace))
    {
        failed = true;
        log = "Could not create source capsule workspace.\n";
    }

    // The include object is shared by every build with the same options, so its name carries
    // them: a debug and a release build, or two optimisation levels, never share one.
    objectFolder = cache;
    if (isLiveCopy())
    {
        includeFolder = project.sdkFolder;
        objectFolder = project.sdkFolder.getChildFile (".cache");
        (void) Toolchain::createFolder (objectFolder);
    }
    buildFolder = buildFolderFor (project);
    (void) Toolchain::createFolder (buildFolder);

    compiler = dataFolder.getFullPathName() + "/vemra";

    // The key names the compiler as well as the options, so a new clang never reuses an
    // object the old one made.
    juce::MemoryOutputStream key;
    key << getCompileOptions().upToLastOccurrenceOf ("-DPLUGIN_NAME=", false, false);
    try
    {
        Tarpo::writeToolchainIdentity (key, juce::File (compiler), cache.getChildFile ("toolchains"));
    }
    catch (const std::runtime_error&)
    {
        // A driver that cannot say what it runs fails its first compile, with its own words.
    }
    includeObject = objectFolder.getChildFile (
        "include-" + juce::String::toHexString (fnv1a64 (key.getData(), key.getDataSize())) + ".o");
    optionKey = key.getMemoryBlock();

    // Names reach command lines as single arguments only: anything but an identifier is
    // refused before a line is built.
    if (! failed && ! isValidSoundName (project.getName()))
    {
        failed = true;
        log << "Invalid sound name \"" << project.getName()
            << "\": use letters, digits and underscores, starting with a letter or underscore.\n";
    }

    auto step = [this] (const char* message, void (Builder::*operation)()) {
        steps.push_back ({ message, [this, operation] { (this->*operation)(); } });
    };

    step ("Saving project...", &Builder::saveSources);
    if (isSynth())
    {
        step ("Compiling plugin...", &Builder::compileNoteSource);
        step ("Compiling plugin...", &Builder::compileSynthSource);
    }
    else
    {
        step ("Compiling plugin...", &Builder::installSoundAdapter);
    }
    step ("Compiling includes...", &Builder::compileIncludes);
    step ("Embedding source...", &Builder::stageSourceEmbedding);
    step ("Embedding source...", &Builder::compileSourceCapsule);
    step ("Linking plugin...", &Builder::linkMiniPlugin);
    step ("Cleaning build files...", &Builder::cleanBuildFiles);
    step ("Reloading plugin...", &Builder::reloadMiniPlugin);
    if (! isDebugBuild())
        step ("Build successful.", &Builder::pauseAfterSuccess);
}

Builder::~Builder()
{
    tool.reset();

    if (includeObjectPart.isNotEmpty())
        juce::File (includeObjectPart).deleteFile();

    const auto cache = dataFolder.getChildFile ("cache");
    (void) Toolchain::createFolder (cache);
    if (finalPath (capsuleWorkspace).isAChildOf (finalPath (cache)))
        capsuleWorkspace.deleteRecursively();
}

//==============================================================================
juce::String Builder::quotePath (const juce::String& path, const juce::String& suffix)
{
    return "\"" + (path + suffix).replace ("\"", "\\\"") + "\"";
}

bool Builder::isValidSoundName (const juce::String& name) { return Tarpo::isIdentifierName (name.toStdString()); }

juce::String Builder::soundName() const { return project.getName(); }
bool Builder::isSynth() const { return project.getFlags() == ProjectRecord::instrument; }
bool Builder::isSound() const { return project.getFlags() == ProjectRecord::sound; }
bool Builder::isLiveCopy() const { return project.sdkFolder != juce::File() && project.sdkFolder.isDirectory(); }

juce::File Builder::buildFolderFor (const ProjectRecord& project)
{
    if (project.sdkFolder != juce::File() && project.sdkFolder.isDirectory())
        return project.sdkFolder.getParentDirectory().getChildFile ("build/standalone");
    return Toolchain::getProjectsFolder().getChildFile ("build");
}

juce::String Builder::getCompileOptions() const { return getCompileArguments().text; }

Builder::Command Builder::getCompileArguments() const
{
    Command options;

    if (isDebugBuild())
        options.words ("-std=c++17 -g -fdiagnostics-show-template-tree -iquote .");
    else
        options.words ("-std=c++17 -g -gcodeview " + optimisationFlag (project.optimisation) + " -iquote .");

    options.words (" -I ").path (dataFolder.getFullPathName()).words (" -I ").path (includeFolder.getFullPathName());

    // The sound's name is an identifier (checked before any step runs).
    if (isDebugBuild())
        return options.words ("  -D_DEBUG -DPLUGIN_NAME=" + soundName());

    return options.words (" -fexceptions  -DPLUGIN_NAME=" + soundName());
}

Builder::Command Builder::getDependencyOption()
{
    if (sourceTime == 0)
        sourceTime = juce::Time::currentTimeMillis();

    const auto file = capsuleWorkspace.getChildFile (juce::String (dependencyFiles.size()) + ".d");
    dependencyFiles.add (file.getFullPathName());
    return Command().words (" -MMD -MF ").path (file.getFullPathName());
}

Builder::Command Builder::compileLine (const juce::String& source, const juce::String& object, bool withDependencies)
{
    auto line = Command().path (compiler).words (" -c ").path (source);
    if (object.isNotEmpty())
        line.words (" -o ").path (object);
    line.words (" ").then (getCompileArguments());
    if (withDependencies)
        line.then (getDependencyOption());
    return line;
}

Builder::Command& Builder::Command::words (const juce::String& options)
{
    text << options;
    for (const auto& word : juce::StringArray::fromTokens (options, " ", {}))
        if (word.isNotEmpty())
            arguments.push_back (word.toStdString());
    return *this;
}

Builder::Command& Builder::Command::path (const juce::String& folderOrFile, const juce::String& suffix)
{
    text << quotePath (folderOrFile, suffix);
    arguments.push_back ((folderOrFile + suffix).toStdString());
    return *this;
}

Builder::Command& Builder::Command::then (const Command& more)
{
    text << more.text;
    arguments.insert (arguments.end(), more.arguments.begin(), more.arguments.end());
    return *this;
}

//==============================================================================
juce::String Builder::getStepMessage() const
{
    if (currentStep < 0 || steps.empty())
        return "Initialising...";

    return steps[(size_t) std::min (currentStep, (int) steps.size() - 1)].message;
}

juce::String Builder::getStepMessage (int step) const
{
    return juce::isPositiveAndBelow (step, (int) steps.size()) ? steps[(size_t) step].message : juce::String();
}

juce::String Builder::getStatusText() const { return getStepMessage() + (failed ? " failed." : ""); }

double Builder::getProgress() const noexcept
{
    if (currentStep < 0)
        return 0.0;
    if (steps.size() <= 1)
        return 1.0;

    return juce::jlimit (0.0, 1.0, (double) currentStep / (double) (steps.size() - 1));
}

bool Builder::isBusy() const
{
    if (failed || currentStep >= (int) steps.size())
        return false;

    return pause.state == Pause::heldByDebugger || pause.isTimerRunning() || (tool != nullptr && tool->isRunning());
}

bool Builder::advance()
{
    if (isBusy())
    {
        if (tool != nullptr)
            tool->readOutput (tool->header == juce::File() ? log : tool->heldOutput);
        return false;
    }

    if (tool != nullptr)
    {
        finishTool();
        if (tool != nullptr)
            return false;
    }

    if (failed || currentStep >= (int) steps.size())
        return true;

    // A step that starts no tool (the save, an include step with its object ready, the
    // clean-up, the reload) leaves nothing to wait for: the next step runs in the same
    // tick, so only the tools and the pause cost the window ticks. The build itself still
    // ends on the tick after its last step.
    for (;;)
    {
        ++currentStep;
        if (currentStep >= (int) steps.size())
            return true;

        steps[(size_t) currentStep].run();
        if (failed)
            return true;
        if (tool != nullptr || isBusy() || currentStep + 1 >= (int) steps.size())
            return false;
    }
}

void Builder::startTool (const Command& command, std::function<bool()> onSuccess)
{
    commandLines.add (command.text);
    tool = std::make_unique<Tool> (command.text);
    tool->onSuccess = std::move (onSuccess);
    tool->started = tool->startArguments (command.arguments,
                                          Platform::ChildProcess::wantStdOut | Platform::ChildProcess::wantStdErr,
                                          projectFolder.getFullPathName().toStdString());
}

void Builder::finishTool()
{
    if (! tool->started)
    {
        failed = true;
        log << "Could not launch build tool: " << tool->commandLine << "\n";
    }
    else if (tool->header != juce::File())
    {
        tool->readRemainingOutput (tool->heldOutput);
        const bool compiled = tool->getExitCode() == 0;

        // A header the compiler refused, or one whose inputs cannot be listed for the
        // capsule, gives way to a whole compile of the unit in this same step.
        if (compiled ? ! tool->onSuccess() : HeaderPrecompiler::isRefusal (tool->heldOutput))
            return restartUnitWhole();

        log << tool->heldOutput;
        if (! compiled)
            failed = true;
    }
    else
    {
        tool->readRemainingOutput (log);

        if (tool->getExitCode() != 0)
            failed = true;
        else if (tool->onSuccess && ! tool->onSuccess())
            failed = true;
    }

    tool.reset();
}

//==============================================================================
void Builder::compileUnit (const juce::String& unit, const juce::String& adapterHeader)
{
    const auto line = compileLine (includeFolder.getFullPathName() + "/" + unit, {}, true);
    unitHeader = adapterHeader;
    const auto header = findPrecompiledHeader();
    if (header == juce::File())
        return startTool (line);

    // The header stands in for the unit's leading lines; the list the capsule is made from
    // must still name every header a whole compile reads.
    wholeUnit = line;
    const juce::File list (dependencyFiles[dependencyFiles.size() - 1]);
    startTool (Command (line).words (" -include-pch ").path (header.getFullPathName()),
               [this, list] { return HeaderPrecompiler::mergeDependencies (list, headerFolder); });
    tool->header = header;
}

juce::File Builder::findPrecompiledHeader()
{
    const auto adapter = includeFolder.getChildFile (unitHeader).getFullPathName();
    if (precompiler == nullptr || adapter.containsAnyOf ("\"\r\n"))
        return {};

    // The same lines the unit begins with, so the unit's own include of the adapter is
    // the one the header already read.
    const auto prefix = "#define VEMRA 1\n#include \"" + adapter + "\"\n";
    juce::MemoryOutputStream key;
    key << optionKey;
    key.writeString (prefix);
    juce::StringArray optionalFiles;
    if (! HeaderPrecompiler::writeSdkContent (key, includeFolder, objectFolder, optionalFiles))
        return {};

    for (const auto& name : optionalFiles)
        if (projectFolder.getChildFile (name).exists())
            return {};

    headerFolder = objectFolder.getChildFile ("pch-"
                                              + juce::String::toHexString (fnv1a64 (key.getData(), key.getDataSize())));

    // The sound's name stays out: one header serves every sound built with these options.
    auto command = Command().path (compiler).words (" ").then (getCompileArguments()).arguments;
    command.pop_back();
    return precompiler->find ({ headerFolder, prefix, command });
}

void Builder::restartUnitWhole()
{
    // A stale or damaged header: the unit is compiled as if there were none, and a new
    // header is asked for (the precompiler gives up on a key whose new header fails too).
    precompiler->discard (headerFolder);
    (void) findPrecompiledHeader();
    startTool (wholeUnit);
}
} // namespace Code

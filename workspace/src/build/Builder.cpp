#include "workspace/build/Builder.h"

#include "workspace/build/HeaderPrecompiler.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "platform/FileReplacement.h"
#include "platform/RandomName.h"
#include "tool/jobs/CompiledObject.h"
#include "tool/jobs/CompilerIdentity.h"
#include "tool/project/CompilerOptions.h"
#include "toolchain/Folders.h"
#include "toolchain/ToolExtraction.h"
#include "toolchain/WholeFile.h"
#include "workspace/project/Fnv1a.h"
#include "workspace/Host.h"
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
// One per loaded plug-in module, shared by its instances: the first include step after the
// module was loaded compiles whatever is cached.
bool firstIncludeStep = true;

juce::String optimisationFlag (int index)
{
    const auto& flags = Tarpo::optimisationFlags;
    const auto flag = flags[(size_t) juce::jlimit (0, (int) flags.size() - 1, index)];
    return juce::String (flag.data(), flag.size());
}

// A fresh random name part; empty only when the system's random source fails.
juce::String freshName()
{
    const auto digits = Platform::randomHexDigits (32);
    return digits ? juce::String (digits.value()) : juce::String();
}

// The folder with every link followed, so a capsule workspace is recognised as lying in
// the cache however either was reached.
juce::File finalPath (const juce::File& file)
{
    std::error_code error;
    const auto resolved = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    return error ? file : juce::File (juce::String (resolved.string()));
}

// A hard link keeps the previous mini-plugin while the new one is renamed over it, so the
// build folder never lacks the file; a copy stands in where links cannot be made.
bool keepCopyOf (const juce::File& target, const juce::File& backup)
{
    std::error_code error;
    std::filesystem::create_hard_link (target.getFullPathName().toStdString(), backup.getFullPathName().toStdString(),
                                       error);
    return ! error || target.copyFileTo (backup);
}

bool renameOver (const juce::File& from, const juce::File& to)
{
    std::error_code error;
    std::filesystem::rename (from.getFullPathName().toStdString(), to.getFullPathName().toStdString(), error);
    return ! error;
}
} // namespace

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

void Builder::forgetIncludeObjects() noexcept { firstIncludeStep = true; }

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

    ++currentStep;
    if (currentStep < (int) steps.size())
        steps[(size_t) currentStep].run();

    return failed || currentStep >= (int) steps.size();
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
void Builder::saveSources()
{
    bool saved = true;

    for (int i = 0; i < project.getNumSources(); ++i)
        saved = project.getSource (i).save() && saved;

    auto& background = project.getBackground();
    if (background.getDocument().getNumCharacters() > 0)
        saved = background.save() && saved;

    if (! saved)
    {
        failed = true;
        log << "Could not save project source.\n";
    }
}

void Builder::installSoundAdapter()
{
    if (isSound())
    {
        for (auto* name : { "miniplugin.h", "VSound.h", "VSound.cpp" })
        {
            const auto text = adapters (name);
            const auto target = includeFolder.getChildFile (name);

            // The include folder is shared with every other build, which may be compiling
            // right now. A file renamed over is a new file to the compiler: one that reached
            // miniplugin.h as include/miniplugin.h before the rename and as
            // include/vemra/../miniplugin.h after it would read it twice past #pragma once.
            // Only a file that differs from what this plug-in carries is replaced.
            if (text.isNotEmpty() && Toolchain::holdsExactly (target, text.toRawUTF8(), text.getNumBytesAsUTF8()))
                continue;

            juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);

            if (text.isEmpty()
                || ! Toolchain::writeWholeFile (target, stream, (juce::int64) text.getNumBytesAsUTF8(), false,
                                                juce::Time()))
            {
                failed = true;
                log << "Could not install the Vemra Sound adapter.\n";
                return;
            }
        }
    }

    if ((flags & dspLanguage) != 0)
        compileUnit (isSound() ? "VSound.cpp" : "VEffect.cpp", isSound() ? "VSound.h" : "VEffect.h");
    else
        startTool (compileLine (soundName() + ".cpp", {}, true));
}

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

void Builder::compileNoteSource()
{
    if ((flags & dspLanguage) == 0)
        startTool (compileLine (soundName() + "Note.cpp", {}, true));
}

void Builder::compileSynthSource()
{
    if ((flags & dspLanguage) != 0)
        compileUnit ("VSynth.cpp", "VSynth.h");
    else
        startTool (compileLine (soundName() + ".cpp", {}, true));
}

void Builder::compileIncludes()
{
    const bool first = std::exchange (firstIncludeStep, false);

    if (! first && includeObject.existsAsFile() && ! isLiveCopy())
        return;

    // Compiled under a name of its own and renamed when complete: a failed or killed compile
    // leaves no torn object for later builds, and two builds at once never write one file.
    juce::File part;
    try
    {
        part = Tarpo::stagedObjectFor (includeObject, ".part.o");
    }
    catch (const std::runtime_error& error)
    {
        failed = true;
        log << error.what() << ".\n";
        return;
    }
    includeObjectPart = part.getFullPathName();

    startTool (compileLine (includeFolder.getFullPathName() + "/include.cpp", part.getFullPathName(), false),
               [this, part] {
        const bool moved = Tarpo::publishCompiledObject (part, includeObject);
        includeObjectPart.clear();
        return moved;
    });
}

void Builder::stageSourceEmbedding()
{
    const auto toolFile = Toolchain::getToolPath();
    if (! toolFile.existsAsFile())
    {
        failed = true;
        log << "The native source embedding helper is not installed.\n";
        return;
    }

    const bool vemra = (flags & dspLanguage) != 0;
    const auto name = soundName();
    const auto projectFlags = project.getFlags();

    juce::Array<juce::var> files;
    for (int i = 0; i < project.getNumSources(); ++i)
        if (project.getSource (i).getFile().exists())
            files.add (project.getFileNames()[i]);
    if (projectFolder.getChildFile ("Background").existsAsFile())
        files.add ("Background");

    juce::Array<juce::var> dependencies;
    for (const auto& file : dependencyFiles)
        dependencies.add (file);

    juce::DynamicObject::Ptr job (new juce::DynamicObject());
    job->setProperty ("root", projectFolder.getFullPathName());
    job->setProperty ("sdk", includeFolder.getFullPathName());
    job->setProperty ("name", name);
    job->setProperty ("kind",
                      projectFlags == ProjectRecord::sound            ? "sound"
                          : projectFlags == ProjectRecord::instrument ? "synth"
                                                                      : "effect");
    job->setProperty ("mode", vemra ? "vemra" : "cpp");
    job->setProperty ("entry", name + (vemra ? ".v" : ".cpp"));
    job->setProperty ("files", files);
    job->setProperty ("dependencies", dependencies);
    job->setProperty ("output", capsuleWorkspace.getChildFile ("source.cpp").getFullPathName());
    job->setProperty ("sourceTime", sourceTime);
    job->setProperty ("optimisation", optimisationFlag (project.optimisation));

    const auto jobFile = capsuleWorkspace.getChildFile ("bundle.json");
    if (! jobFile.replaceWithText (juce::JSON::toString (juce::var (job.get())), false, false, "\n"))
    {
        failed = true;
        log << "Could not stage source embedding job.\n";
        return;
    }

    startTool (Command().path (toolFile.getFullPathName()).words (" bundle ").path (jobFile.getFullPathName()));
}

void Builder::compileSourceCapsule()
{
    startTool (compileLine (capsuleWorkspace.getChildFile ("source.cpp").getFullPathName(),
                            capsuleWorkspace.getChildFile ("source.o").getFullPathName(), false));
}

void Builder::linkMiniPlugin()
{
    const auto name = soundName();
    const bool vemra = (flags & dspLanguage) != 0;

    auto line = Command()
                    .path (compiler)
                    .words (" -g -Wl,--pdb= -Wl,/include:vemra_source_bundle -shared -dll ")
                    .path (includeObject.getFullPathName())
                    .words (" ")
                    .path (capsuleWorkspace.getChildFile ("source.o").getFullPathName())
                    .words (" ");

    if (isSynth() && vemra)
        line.words ("VSynth.o -o ");
    else if (isSynth())
        line.path (name, ".o").words (" ").path (name, "Note.o").words (" -o ");
    else if (vemra)
        line.words (isSound() ? "VSound.o -o " : "VEffect.o -o ");
    else
        line.path (name, ".o").words (" -o ");

    startTool (line.path (name, ".so"));
}

void Builder::cleanBuildFiles()
{
    const auto name = soundName();
    for (const auto& file : { name + ".o", name + "Note.o", juce::String ("VEffect.o"), juce::String ("VSynth.o"),
                              juce::String ("VSound.o") })
        projectFolder.getChildFile (file).deleteFile();
}

void Builder::reloadMiniPlugin()
{
    const auto name = soundName();
    const auto built = projectFolder.getChildFile (name + ".so");
    const auto target = buildFolder.getChildFile (name + ".so");
    const juce::String notInstalled = "Could not install the mini-plugin; the compiled binary remains in the project "
                                      "folder.\n";

    if (! built.existsAsFile())
    {
        failed = true;
        log << notInstalled;
        return;
    }

    // The loaded mini-plugin runs from a private copy of its file and keeps playing until
    // the new one has been loaded beside it and takes its place: the file is replaced whole
    // under it (a verified copy renamed over it, so a failure changes nothing), and a
    // failure below leaves it playing.
    const bool hadTarget = target.existsAsFile();
    const auto backupName = freshName();
    const auto backup = target.getSiblingFile ("." + target.getFileName() + ".previous-" + backupName);
    const auto staging = target.getSiblingFile ("." + target.getFileName() + "." + backupName + ".tmp");
    if (backupName.isEmpty() || (hadTarget && ! keepCopyOf (target, backup))
        || Platform::replaceWithCopy (built.getFullPathName().toStdString(), target.getFullPathName().toStdString(),
                                      staging.getFullPathName().toStdString())
            != Platform::CopyReplacement::replaced)
    {
        backup.deleteFile();
        failed = true;
        log << notInstalled;
        return;
    }

    if (host != nullptr && ! host->loadPlugin (isLiveCopy() ? target.getFullPathName() : name, false))
    {
        failed = true;
        log << "Could not load the compiled mini-plugin.\n";

        // The build folder keeps the mini-plugin that worked; the new one stays in the
        // project folder.
        if (hadTarget)
            renameOver (backup, target);
        else
            target.deleteFile();
        return;
    }

    backup.deleteFile();
    built.deleteFile();

    if (host != nullptr)
        checkReloadedControls();
}

void Builder::checkReloadedControls()
{
    // The values themselves were kept by the mini-plugin's host across the swap.
    if (host->getControls() == nullptr)
    {
        failed = true;
        log << "The reloaded mini-plugin handed out no controls record; its controls start at their initial "
               "values.\n";
    }
}

void Builder::pauseAfterSuccess()
{
    pause.state = Pause::pausingAfterSuccess;
    pause.startTimer (2000);
}
} // namespace Code

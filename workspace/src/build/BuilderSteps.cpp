// The steps of a build's table that are not about the sound's own compile: saving, the
// adapter and the include unit, the source capsule, the link, and the swap into the host.
#include "workspace/build/Builder.h"

#include "platform/FileReplacement.h"
#include "tool/jobs/CompiledObject.h"
#include "toolchain/Folders.h"
#include "toolchain/ToolExtraction.h"
#include "toolchain/WholeFile.h"
#include "workspace/Host.h"
#include "workspace/project/ProjectRecord.h"

#include <miniplugin.h>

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

void Builder::forgetIncludeObjects() noexcept { firstIncludeStep = true; }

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

/*
 * Turns a built project into a standalone plugin file. requestFor gathers the project's kind,
 * name, build output and matching shell path into a Request, and write checks the panel state and
 * the file identities before producing the file. Effect and synth exports are the shell image, the
 * project's build image and a fixed-size identity record for the kind and name, joined in that
 * order; a sound export is a copy of its build image alone. Every image is read whole through one
 * descriptor and validated by readImage before any byte reaches the destination. replace then
 * stages the result under a random hidden name beside the destination and renames it over the
 * destination. Each refusal comes back as an Outcome with written false, a dialog title and a
 * message.
 */
#include "workspace/build/PluginExport.h"

#include "workspace/build/Builder.h"
#include "workspace/project/ProjectRecord.h"
#include "PluginIdentity.h"
#include "platform/ElfExtent.h"
#include "platform/ElfSymbolTable.h"
#include "platform/FileReplacement.h"
#include "platform/RandomName.h"
#include "platform/RegularFile.h"
#include "toolchain/Folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace Code
{
namespace
{
// Far above any shell or build; a file this large is no export part.
constexpr std::size_t maxPartBytes = std::size_t (1) << 30;

// Dialog title for effect and synth exports; replace also uses it, and exportSound re-titles
// replace's failures with soundTitle.
const juce::String exportTitle = "Export to Plugin";
const juce::String soundTitle = "Export Plugin";

// Builds a failed Outcome: nothing was written, and the title and message carry the reason.
PluginExport::Outcome refuse (const juce::String& title, const juce::String& message)
{
    return { false, title, message };
}

// Compares device and inode numbers, so two paths that reach one file through a link or another
// spelling match. When either stat fails, for example because the destination does not exist yet,
// it falls back to comparing the juce::File paths.
bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat first = {}, second = {};
    if (::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return a == b;
}

// Closes the descriptor it was given when it goes.
struct OpenFile
{
    int descriptor;
    // Runs on every return from readImage once the open has succeeded, failures included.
    ~OpenFile() { ::close (descriptor); }
};

// The file opened once, read whole and checked to be exactly one ELF image (and, for a shell,
// to export VSTPluginMain) through that one descriptor: what is checked is what is written,
// whatever takes the path meanwhile. The reason otherwise.
Platform::Result<std::string> readImage (const juce::File& file, bool needsEntry)
{
    const auto path = file.getFullPathName().toStdString();
    const auto opened = Platform::openRegularFile (path);
    if (! opened)
        return opened.failure();
    const OpenFile open { opened.value() };

    // The size comes from the open descriptor, not the path, so it is the size of the file
    // actually being read; files above maxPartBytes are refused before the buffer is allocated.
    struct stat info = {};
    if (::fstat (open.descriptor, &info) != 0)
        return Platform::Failure { "cannot read " + path + ": " + std::strerror (errno), errno };
    if ((std::uint64_t) info.st_size > maxPartBytes)
        return Platform::Failure { path + " is larger than " + std::to_string (maxPartBytes) + " bytes" };

    // The buffer is sized to the whole file and filled from offset 0.
    std::string bytes ((std::size_t) info.st_size, '\0');
    if (auto read = Platform::readAt (open.descriptor, path, 0, bytes.data(), bytes.size()); ! read)
        return read.failure();

    // measure reports how many bytes the ELF image spans, and comparing that with the file size
    // rejects anything appended after the image. Example: a 10,000-byte file whose image measures
    // 9,800 bytes is refused as holding 200 bytes behind it.
    const auto measured = Platform::ElfExtent::measure (open.descriptor, path);
    if (! measured)
        return measured.failure();
    if (measured.value() != bytes.size())
        return Platform::Failure { path + " holds " + std::to_string (bytes.size() - measured.value())
                                   + " bytes behind its ELF image" };

    // Only shells are asked for the entry symbol. A failed symbol-table read and a missing symbol
    // give the same message.
    if (needsEntry)
    {
        std::vector<std::string> names;
        if (! Platform::ElfSymbolTable::readExportedFunctions (open.descriptor, names)
            || std::find (names.begin(), names.end(), "VSTPluginMain") == names.end())
            return Platform::Failure { path + " does not export VSTPluginMain" };
    }
    return bytes;
}

// Writes the parts one after the other into a staged file renamed over the destination.
PluginExport::Outcome replace (const juce::File& destination, std::initializer_list<std::string_view> parts)
{
    // Every failure names the destination and the reason after a fixed first line.
    const auto failed = [&] (const juce::String& why) {
        return refuse (exportTitle,
                       "Failed to build standalone plugin.\n" + destination.getFullPathName() + ": " + why);
    };

    // Twelve random hex digits keep leftover or concurrent staging files from colliding; if they
    // cannot be had, nothing is created.
    const auto suffix = Platform::randomHexDigits (12);
    if (! suffix)
        return failed (suffix.error());

    const auto target = std::filesystem::path (destination.getFullPathName().toStdString());
    // The staging file sits in the destination's own folder, hidden by its leading dot, so the
    // final rename stays on one filesystem. Example: /home/u/Out.so stages as /home/u/.Out.so.<12
    // hex digits>.tmp.
    const auto staging = target.parent_path() / ("." + target.filename().string() + "." + suffix.value() + ".tmp");
    Platform::FileReplacement replacement (staging, target);
    if (! replacement.isOpen())
        return failed (std::strerror (replacement.getError()));

    // Parts are written in list order with nothing between them, so the file is their exact
    // concatenation; the first failed write stops the export before the rename.
    for (const auto& part : parts)
        if (! replacement.write (part.data(), part.size()))
            return failed (std::strerror (replacement.getError()));

    // The mode is set on the staged file before the rename, so the destination never appears
    // without its execute bits.
    if (::chmod (staging.c_str(), 0755) != 0)
        return failed (std::strerror (errno));
    // Once renamed, the export is what the destination holds: a folder that could not be
    // forced to disk afterwards does not make it a failure.
    if (! replacement.flush() || (! replacement.commit() && ! replacement.isCommitted()))
        return failed (std::strerror (replacement.getError()));
    return { true, {}, {} };
}

// Copies a sound's build image to the destination unchanged, after checking that it is one ELF
// image with nothing appended.
PluginExport::Outcome exportSound (const PluginExport::Request& request, const juce::File& destination)
{
    if (! request.build.existsAsFile())
        return refuse (soundTitle, "Save and Build the Sound in Release mode before exporting its mini-plugin.");
    // Choosing the build file itself as the destination counts as success without writing, since
    // that file already holds the export.
    if (sameFile (destination, request.build))
        return { true, {}, {} };

    const auto build = readImage (request.build, false);
    if (! build)
        return refuse (soundTitle, "Could not copy the Sound binary to the selected location.\n" + build.error());

    auto written = replace (destination, { build.value() });
    // replace's message already names the destination and the errno text; it is kept under the
    // sound title.
    if (! written.written)
        return refuse (soundTitle, "Could not copy the Sound binary to the selected location.\n" + written.message);
    return written;
}
} // namespace

// Derives the kind from the project's flags: sound wins over instrument, and neither means effect.
// The build image is <build folder>/<name>.so. The shell is the synth or effect shell in the
// projects' build folder; a sound request names the effect shell, which write never reads for
// sounds.
PluginExport::Request PluginExport::requestFor (const ProjectRecord& project, const juce::File& destination,
                                                const Panel& panel)
{
    Request request;
    const int flags = project.getFlags();
    request.kind = (flags & ProjectRecord::sound) != 0 ? Kind::sound
        : (flags & ProjectRecord::instrument) != 0     ? Kind::synth
                                                       : Kind::effect;
    request.name = project.getName();
    request.build = Builder::buildFolderFor (project).getChildFile (project.getName() + ".so");
    request.shell = Toolchain::getProjectsFolder().getChildFile ("build").getChildFile (
        request.kind == Kind::synth ? "Synth Plugin.so" : "Effect Plugin.so");
    request.destination = destination;
    request.panel = panel;
    return request;
}

PluginExport::Outcome PluginExport::write (const Request& request)
{
    // A connected live session blocks export of any kind before anything is read.
    if (request.panel.liveSession)
        return refuse (soundTitle, "Disconnect and choose Deploy edits to publish the live project.");

    // The destination always gets the .so extension, replacing any other, so "Out" or "Out.vst"
    // becomes "Out.so".
    const auto destination = request.destination.withFileExtension (".so");

    // Every export of every kind is made of one of the shells: none may be written over.
    const auto shells = Toolchain::getProjectsFolder().getChildFile ("build");
    // Compared by device and inode, so a link to a shell is caught too. This runs before the kind
    // split, so a sound export cannot land on a shell either.
    for (const auto* shellName : { "Effect Plugin.so", "Synth Plugin.so" })
        if (sameFile (destination, shells.getChildFile (shellName)))
            return refuse (request.kind == Kind::sound ? soundTitle : exportTitle,
                           "The export cannot be written over the plug-in shell " + destination.getFullPathName()
                               + ", which exports are made from. Choose another file.");
    // An unfinished builder, debug mode or unsaved changes each make the build unready; sounds and
    // the other kinds give different messages for it.
    const bool unready = request.panel.builderUnfinished || request.panel.debugMode || request.panel.unsavedChanges;
    if (request.kind == Kind::sound)
        return unready
            ? refuse (soundTitle, "Save and Build the Sound in Release mode before exporting its mini-plugin.")
            : exportSound (request, destination);

    // A debug build is written to the same file as a release build, and a running builder
    // may have it half linked: only a finished release build of the saved sources is exported.
    if (unready)
        return refuse (exportTitle, "Save and Build the project in Release mode before exporting it to a plugin.");
    if (! request.build.existsAsFile())
        return refuse (exportTitle,
                       "No binary version of the plugin has been built.\n"
                       "Ensure the project has been built before export to a plugin.");

    const auto shellProblem = [&] (const juce::String& why) {
        return refuse (exportTitle,
                       "The plug-in shell " + request.shell.getFullPathName() + " cannot be used: " + why
                           + "\nClose the plug-in window and open it again to have it restored.");
    };
    // The shell is read and checked before the build, so a damaged shell is reported first, with
    // its own advice to reopen the plug-in window.
    const auto shell = readImage (request.shell, true);
    if (! shell)
        return shellProblem (shell.error());

    const auto build = readImage (request.build, false);
    if (! build)
        return refuse (exportTitle,
                       "The built mini-plugin cannot be exported: " + juce::String (build.error())
                           + "\nBuild the project again.");

    // Writing the export over either input is refused, even though both images are already in
    // memory.
    if (sameFile (destination, request.shell) || sameFile (destination, request.build))
        return refuse (exportTitle,
                       "The export cannot be written over " + destination.getFullPathName()
                           + ", which it is made from. Choose another file.");

    const auto name = request.name.toStdString();
    // The record is built from the name's UTF-8 bytes and the kind, synth or effect. It is
    // appended as its raw in-memory bytes, sizeof (record) of them, as the last part.
    const auto record = request.kind == Kind::synth ? VemraPluginIdentity::makeSynth (name.c_str())
                                                    : VemraPluginIdentity::makeEffect (name.c_str());
    return replace (
        destination,
        { shell.value(), build.value(), std::string_view (reinterpret_cast<const char*> (&record), sizeof (record)) });
}
} // namespace Code

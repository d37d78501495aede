// The tool's own mini-plugin build: one thread compiles, a second packs and assembles the
// capsule meanwhile.
#include "tool/build/MiniPluginBuild.h"

#include "tool/build/CompiledIncludes.h"
#include "tool/build/ProjectHeaders.h"
#include "tool/cache/CacheLocks.h"
#include "tool/cache/SharedCache.h"
#include "tool/capsule/CapsuleEmbedding.h"
#include "tool/capsule/CapsulePacker.h"
#include "tool/capsule/SourceCapsule.h"
#include "tool/capsule/SourcePaths.h"
#include "tool/files/FileHelpers.h"
#include "tool/files/RandomName.h"
#include "tool/files/ScopeGuards.h"
#include "tool/jobs/CompilerRun.h"
#include "tool/jobs/Optimisation.h"
#include "tool/jobs/Progress.h"
#include "tool/json/JsonFile.h"
#include "tool/json/JsonReader.h"
#include "tool/json/SortedJson.h"
#include "tool/probe/MiniPluginProbe.h"
#include "tool/project/ProjectOptions.h"
#include "files/ToolError.h"

#include <functional>
#include <future>
#include <optional>

namespace Tarpo
{
namespace
{
// Any value except "0", including an unset variable (read as "1"), leaves the feature on.
bool isSwitchedOff (const char* variable) { return juce::SystemStats::getEnvironmentVariable (variable, "1") == "0"; }

juce::String path (const juce::File& file) { return file.getFullPathName(); }

// Splits the manifest's options into the optimisation (a session's comes first) and the
// rest, which are checked as any option a project carries.
void takeOptions (BuildSetup& setup, const juce::var& manifest)
{
    if (const auto* options = manifest["compilerOptions"].getArray())
    {
        for (const auto& option : *options)
        {
            const auto text = option.toString();

            // Valid optimisation flags are consumed here, and only the first one is used when the
            // session set none. For example, an empty session with ["-O3", "-O1", "-DX"] gives
            // -O3, and extraOptions ["-DX"] if the option check passes.
            if (isValidOptimisation (text))
            {
                if (setup.optimisation.isEmpty())
                    setup.optimisation = text;
                continue;
            }

            checkProjectCompilerOption (text);
            setup.extraOptions.add (text);
        }
    }

    // Falls back to -O2 when neither the session nor the manifest names one. A session value that
    // is not valid is rejected just below.
    if (setup.optimisation.isEmpty())
        setup.optimisation = "-O2";

    if (! isValidOptimisation (setup.optimisation))
        fail ("Invalid optimisation setting");
}

// Builds the command line shared by the support object, the precompiled header and the sound
// compile. Without a project extension, headers come from the project copy and the entry's folder.
// With one, the search order is: the compile folder of model sources, then the entry folders, then
// the cached extension, then the project copy.
juce::StringArray compileArguments (const BuildSetup& setup, const juce::String& entry)
{
    const auto projectCopy = setup.workspace.getChildFile ("project");
    const auto entryFile = setup.buildRoot.getChildFile ("project").getChildFile (entry);
    juce::StringArray arguments { setup.compiler, "-std=c++17", setup.optimisation,
                                  "-fexceptions", "-I",         path (setup.sdkFolder) };

    if (setup.extensionFolder == juce::File())
    {
        arguments.addArray ({ "-I", path (setup.projectFolder), "-I", path (entryFile.getParentDirectory()), "-iquote",
                              path (setup.projectFolder), "-DPLUGIN_NAME=" + setup.soundName });
    }
    else
    {
        const auto compile = setup.buildRoot.getChildFile ("compile");
        const auto& extension = setup.extensionFolder;
        const auto compileEntryFolder = path (compile.getChildFile (entry).getParentDirectory());
        const auto extensionEntryFolder = path (extension.getChildFile (entry).getParentDirectory());

        arguments.addArray ({ "-I",
                              path (compile),
                              "-I",
                              compileEntryFolder,
                              "-I",
                              extensionEntryFolder,
                              "-I",
                              path (extension),
                              "-I",
                              path (setup.projectFolder),
                              "-DPLUGIN_NAME=" + setup.soundName,
                              "-iquote",
                              path (compile),
                              "-iquote",
                              compileEntryFolder,
                              "-iquote",
                              extensionEntryFolder,
                              "-iquote",
                              path (extension),
                              "-ffile-prefix-map=" + path (compile) + "=" + path (projectCopy) });
    }

    if (! setup.proxy)
    {
        arguments.addArray (setup.extraOptions);
        // Added again after the extra options so it is the last optimisation flag on the line.
        arguments.add (setup.optimisation);
        arguments.add ("-ffile-prefix-map=" + path (setup.projectFolder) + "=" + path (projectCopy));
    }
    else
    {
        arguments.add (setup.optimisation);
    }

    return arguments;
}

// What the embedding task works on: copies, so the main thread may go on changing its own.
struct EmbeddingJob
{
    juce::File binary;
    bool proxy;
    juce::var session;
    juce::File buildRoot, projectFolder, sdkFolder;
    juce::var manifest;
    juce::String compiler;
    // Points at the caller's log; buildMiniPlugin waits for the task before that log goes out of
    // scope.
    const BuildTimesLog* log;
};

juce::File embedBinarySections (EmbeddingJob job)
{
    const BuildTimer timer (*job.log, "Embed binary sections");
    juce::MemoryBlock capsule;

    if (job.proxy)
    {
        // The proxy carries the original's capsule unchanged.
        const juce::File backup (job.session["backup"].toString()), target (job.session["target"].toString());
        // Uses the backup when the session names one as a string and it exists; otherwise reads
        // the capsule from the target binary.
        capsule = readSourceCapsule (job.session["backup"].isString() && backup.existsAsFile() ? backup : target);
    }
    else
    {
        capsule = packSourceCapsule (job.buildRoot, job.projectFolder, job.sdkFolder, job.manifest);
    }

    // For example, build/edit-X.so gives build/edit-X.source.s, then build/edit-X.source.o below.
    const auto assembly = writeSectionAssembly (viewOf (capsule), job.binary.withFileExtension ("source.s"), false);
    const auto object = assembly.withFileExtension ("o");
    runCompiler ({ job.compiler, "-c", path (assembly), "-o", path (object) }, job.projectFolder, {}, {}, {}, {});
    return object;
}

// A juce::var holding an object shares that object when copied. The JSON round trip gives the task
// a fully separate value.
juce::var deepCopy (const juce::var& value) { return *parseJson (toSortedJson (value).toStdString()); }
} // namespace

// base and end map the build's 0-to-1 progress onto the caller's range. For example, base 0 and
// end 0.96 turn a report at 0.5 into 0.48.
BuiltMiniPlugin buildMiniPlugin (const juce::File& workspace, const juce::String& compiler, bool proxy, double base,
                                 double end)
{
    const BuildTimesLog log (workspace.getChildFile ("build-times.log"));
    const BuildTimer total (log, proxy ? "Tarpo total" : "Editable total");
    const auto report = [base, span = end - base] (double f, const juce::String& text) {
        reportProgress (base + span * f, text);
    };

    report (0.0, proxy ? "Snapshotting Tarpo source" : "Snapshotting edited source");

    BuildSetup setup;
    setup.workspace = workspace;
    setup.compiler = compiler;
    setup.proxy = proxy;
    setup.log = &log;
    setup.progress = report;

    auto manifest = readJsonFile (workspace.getChildFile ("manifest.json"));
    const auto session = readJsonFile (workspace.getChildFile ("session.json"));
    // The session's optimisation takes precedence; an empty string lets takeOptions choose one
    // from the manifest.
    setup.optimisation = session["optimisation"].isString() ? session["optimisation"].toString() : juce::String();
    takeOptions (setup, manifest);

    juce::Array<juce::var> recordedOptions;
    for (const auto& option : setup.extraOptions)
        recordedOptions.add (option);
    // The manifest records the options actually used, optimisation last, because a deep copy of it
    // is what the embedding task packs.
    recordedOptions.add (setup.optimisation);
    manifest.getDynamicObject()->setProperty ("compilerOptions", recordedOptions);

    // The name becomes a macro and the entry a path: both are checked before either is used.
    setup.soundName = manifest["name"].toString();
    checkSoundName (setup.soundName);
    const auto entry = manifest["entry"].toString();
    if (! isSafeRelativePath (entry))
        fail ("Connect requires an embedded Sound project");

    const auto buildFolder = workspace.getChildFile ("build");
    // Each build gets a fresh random file name, so it never writes over an earlier binary.
    const auto binary = buildFolder.getChildFile ((proxy ? "tarpo-" : "edit-") + randomHexDigits (32) + ".so");
    if (! ensureDirectory (buildFolder))
        fail ("Could not create build folder");

    setup.cacheRoot = getSharedCacheRoot();

    // Declared before the embedding task, so the task has ended before its sources go.
    std::optional<InsideRootGuard> removeSnapshot;

    // A proxy compiles the workspace's "tarpo" folder with the workspace as build root. An edit
    // build first freezes the live project into a random snapshot folder, which removeSnapshot
    // deletes afterwards.
    if (proxy)
    {
        setup.projectFolder = workspace.getChildFile ("tarpo");
        setup.buildRoot = workspace;
        const auto sdk = snapshotBuildSources (workspace.getChildFile ("sdk"), setup.cacheRoot, &log);
        setup.sdkFolder = sdk.folder;
        setup.sdkHash = sdk.hash;
    }
    else
    {
        const auto snapshotFolder = buildFolder.getChildFile ("snapshot-" + randomHexDigits (32));
        removeSnapshot.emplace (snapshotFolder, buildFolder);
        Snapshot snapshot;

        {
            const BuildTimer timer (log, "Source snapshot");
            juce::MemoryOutputStream hashStream;
            snapshot = snapshotLiveProject (workspace.getChildFile ("project"), hashStream);
            // The same hash becomes the manifest's "project" entry and, with extra options, part
            // of the support key.
            setup.projectHash = sha256Hex (hashStream.getData(), hashStream.getDataSize());
            manifest.getDynamicObject()->setProperty ("project", setup.projectHash);
            writeFrozenSource (snapshot, snapshotFolder.getChildFile ("project"));
        }

        setup.buildRoot = snapshotFolder;
        setup.projectFolder = snapshotFolder.getChildFile ("project");
        const auto sdk = snapshotBuildSources (workspace.getChildFile ("sdk"), setup.cacheRoot, &log);
        setup.sdkFolder = sdk.folder;
        setup.sdkHash = sdk.hash;

        // The extension needs no extra options, the same condition the precompiled header checks;
        // without it, extensionFolder stays empty.
        if (setup.extraOptions.isEmpty() && ! isSwitchedOff ("VEMRA_TARPO_PROJECT_PCH"))
            prepareProjectExtension (setup, snapshot, entry);
    }

    // Started before the compiles so that packing and assembling run alongside them. The job holds
    // only copies and plain values.
    auto embedding = std::async (std::launch::async, embedBinarySections,
                                 EmbeddingJob { binary, proxy, deepCopy (session), setup.buildRoot, setup.projectFolder,
                                                setup.sdkFolder, deepCopy (manifest), compiler, &log });

    // Must follow prepareProjectExtension, because compileArguments reads the extensionFolder it
    // sets.
    setup.arguments = compileArguments (setup, entry);
    if (proxy)
        setup.arguments.add (juce::String ("-DVEMRA_TARPO_BUFFERED=")
                             + (session["buffered"].equals (true) ? "1" : "0"));

    // The same key bytes later seed the precompiled-header key, tying each header to one support
    // configuration.
    juce::MemoryOutputStream supportKey;
    writeSupportKey (supportKey, setup);
    const auto includes = findOrBuildCompiledIncludes (setup, supportKey.getMemoryBlock());

    // This appends -DVEMRA=1 and -include-pch to setup.arguments. It must therefore come after the
    // support object, which is built without them, and before the sound compile copies the
    // arguments.
    if (! proxy && setup.extraOptions.isEmpty() && ! isSwitchedOff ("VEMRA_TARPO_PCH"))
        addEditablePrecompiledHeader (setup, supportKey.getMemoryBlock());

    const auto soundObject = buildFolder.getChildFile (proxy ? "VSound-proxy.o" : "VSound-edit.o");
    const auto adapter = setup.sdkFolder.getChildFile ("VSound.cpp");
    report (0.48, proxy ? "Compiling Tarpo" : "Compiling edited sound");
    {
        const BuildTimesLog compileLog (workspace.getChildFile ("compile.log"));
        compileLog.append ("Compiling " + path (adapter));
        const BuildTimer timer (log, proxy ? "Compile Tarpo" : "Compile sound");
        auto arguments = setup.arguments;
        arguments.addArray ({ "-c", path (adapter), "-o", path (soundObject) });
        setup.compile (arguments);
    }

    report (0.76, "Embedding source bundle");
    // Blocks until the embedding task ends; an exception thrown in the task is rethrown here by
    // get.
    const auto capsuleObject = embedding.get();

    juce::StringArray linkObjects { path (includes), path (soundObject), path (capsuleObject) };

    if (proxy)
    {
        auto marker = toSortedJson (session).toStdString();
        // The trailing NUL makes the marker section end like a C string.
        marker.push_back ('\0');
        const auto bytes = ByteView (reinterpret_cast<const std::uint8_t*> (marker.data()), marker.size());
        const auto assembly = writeSectionAssembly (bytes, workspace.getChildFile ("marker.s"), true);
        const auto object = workspace.getChildFile ("marker.o");
        runCompiler ({ compiler, "-c", path (assembly), "-o", path (object) }, setup.projectFolder, {}, {}, {}, {});
        linkObjects.add (path (object));
    }

    report (0.86, "Linking mini-plugin");
    {
        const BuildTimer timer (log, "Link");
        // The /include options make the linker treat the named symbols as referenced.
        juce::StringArray arguments { compiler, "-shared", "-Wl,--pdb=", "-Wl,/include:vemra_source_bundle" };
        if (proxy)
            arguments.add ("-Wl,/include:vemra_tarpo_marker");
        arguments.addArray (linkObjects);
        arguments.addArray ({ "-o", path (binary) });
        runCompiler (arguments, setup.projectFolder, {}, {}, {}, {});
    }

    report (0.94, "Verifying mini-plugin and embedded source");
    BuiltMiniPlugin built { binary, {} };
    {
        const BuildTimer timer (log, "Verify");
        (void) readSourceCapsule (binary);
        built.metadata = probeMiniPlugin (binary);
    }

    report (1.0, proxy ? "Tarpo built" : "Edited sound built");
    return built;
}

namespace
{
// The verbs hold a sound's lock only while they copy, hash and move its binaries.
constexpr int sessionLockWaitMilliseconds = 60000;

/** Changes keys of a workspace's session record under its sound's lock, on the record as it
    is then: an install or restore in another process may have written its own keys while
    this process built. */
void updateSession (const juce::File& sessionFile, const std::function<void (juce::var&)>& change)
{
    // The first read only finds the target. Once the lock is held the record is read again, so
    // keys another process wrote before then are kept. A record without a target is changed with
    // no lock.
    auto record = readJsonFile (sessionFile);
    std::optional<Platform::NamedLock> lock;
    if (const auto target = record["target"].toString(); target.isNotEmpty())
    {
        // The lock is named after the full path, as the session verbs name it.
        if (! juce::File::isAbsolutePath (target))
            fail ("Invalid session record: target");
        lock.emplace (lockTargetFiles (juce::File (target), "/tmp", sessionLockWaitMilliseconds));
        record = readJsonFile (sessionFile);
    }

    change (record);
    // The lock, if any, is still held while the record is saved.
    saveJsonAtomically (sessionFile, record);
}
} // namespace

juce::File rebuildWorkspace (const juce::File& workspace, const juce::String& optimisation)
{
    const auto sessionFile = workspace.getChildFile ("session.json");
    const auto session = readJsonFile (sessionFile);

    if (optimisation.isNotEmpty())
    {
        if (! isValidOptimisation (optimisation))
            fail ("Invalid optimisation setting");

        // Saved before the build because buildMiniPlugin reads the optimisation from session.json
        // itself.
        updateSession (sessionFile, [&] (juce::var& record) {
            record.getDynamicObject()->setProperty ("optimisation", optimisation);
        });
    }

    // The build verified the binary with the probe; its answer is the metadata to record.
    const auto built = buildMiniPlugin (workspace, session["compiler"].toString(), false, 0.0, 0.96);

    updateSession (sessionFile, [&] (juce::var& record) {
        record.getDynamicObject()->setProperty ("editable", path (built.binary));
        record.getDynamicObject()->setProperty ("editableMetadata", built.metadata);
    });
    return built.binary;
}
} // namespace Tarpo

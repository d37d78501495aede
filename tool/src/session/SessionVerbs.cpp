// install, restore and deploy.
#include "tool/session/SessionVerbs.h"

#include "tool/cache/CacheLocks.h"
#include "tool/files/FileHelpers.h"
#include "tool/files/ScopeGuards.h"
#include "tool/jobs/Progress.h"
#include "tool/json/JsonFile.h"
#include "tool/probe/MiniPluginProbe.h"
#include "tool/session/HostContract.h"
#include "tool/session/OriginalBackup.h"
#include "tool/session/SessionFiles.h"
#include "tool/session/TargetReplacement.h"
#include "files/ToolError.h"
#include "session/StrandedFiles.h"
#include "session/WorkspaceCleanup.h"

#include <stdexcept>

namespace Tarpo
{
namespace
{
const juce::String modifiedOutside ("Target was modified outside this session; preserving it");

void set (juce::var& record, const char* key, const juce::var& value)
{
    record.getDynamicObject()->setProperty (key, value);
}

// session.json first: the journal is what recovery trusts, so it is never ahead of it.
void saveRecord (const juce::var& record, const juce::File* sessionJson, const juce::File& journal)
{
    if (sessionJson != nullptr)
        saveJsonAtomically (*sessionJson, record);
    saveJsonAtomically (journal, record);
}

// Whether the workspace's own record is this session's: the file that was given may be a
// journal from another application's folder, whose "workspace" must not be trusted alone.
bool workspaceBelongsTo (const juce::File& workspace, const juce::var& record)
{
    const auto own = workspace.getChildFile ("session.json");
    if (! own.existsAsFile())
        return false;

    try
    {
        const auto ownRecord = readJsonFile (own);
        return ownRecord["target"].toString() == record["target"].toString()
            && ownRecord["proxyHash"].toString() == record["proxyHash"].toString();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// The files a staged binary of this session can hold: deleting one of these loses nothing.
juce::StringArray ownHashesOf (const juce::var& record)
{
    juce::StringArray hashes { sessionText (record, "proxyHash"), sessionText (record, "originalHash") };
    if (const auto deployedHash = record["deployedHash"].toString(); deployedHash.isNotEmpty())
        hashes.add (deployedHash);
    return hashes;
}

// The files the verbs copy from, as far as the record names them by full path.
juce::Array<juce::File> ownSourcesOf (const juce::var& record)
{
    juce::Array<juce::File> sources;
    for (const auto* key : { "proxy", "backup", "editable" })
        if (const auto path = record[key].toString(); juce::File::isAbsolutePath (path))
            sources.add (juce::File (path));
    return sources;
}

juce::File checkedBackup (const juce::var& record, const juce::File& target)
{
    const auto backup = sessionFile (record, "backup");
    if (! isBackupNameOf (backup, target))
        fail ("Invalid session record: backup");

    if (backup.isSymbolicLink() || hashFile (backup) != sessionText (record, "originalHash"))
        fail ("Original backup failed verification");

    return backup;
}

juce::File checkedEditable (const juce::var& record, const juce::File& workspace)
{
    const auto editable = sessionFile (record, "editable");
    if (! InsideRootGuard::liesInside (editable, workspace.getChildFile ("build")))
        fail ("Invalid session record: editable");

    return editable;
}
} // namespace

void installProxy (const juce::File& workspace)
{
    reportProgress (0.96, "Publishing Tarpo and recovery journal");

    const auto sessionJson = workspace.getChildFile ("session.json");
    auto record = readJsonFile (sessionJson);
    const auto target = sessionFile (record, "target");
    const auto proxy = sessionFile (record, "proxy");
    const auto originalHash = sessionText (record, "originalHash");
    const auto proxyHash = sessionText (record, "proxyHash");
    refuseLinkedTarget (target);

    // Hashed before the lock, so the lock is held only for the copies and moves; what is
    // replaced is checked again, where nothing can change it in between, as the proxy takes
    // its place. The verdict waits for the lock: another process at work on this sound, and
    // then a session already in place (whose proxy holds the target), are the news first.
    const auto targetHash = hashFile (target);
    const auto lock = lockTargetFiles (target);
    // A rebuild may have recorded its edit meanwhile: what is written back is the record
    // as it is under the lock.
    record = readJsonFile (sessionJson);
    const auto journal = journalFileFor (target);
    settleStrandedFiles (sweepStagedFiles (target, workspace, ownHashesOf (record), ownSourcesOf (record)), target,
                         record, &sessionJson, journal);

    if (pathExists (journal))
        fail ("This sound already has a live session");

    if (targetHash != originalHash)
        fail ("Original changed during connection");

    const auto backup = makeVerifiedBackup (target, originalHash);

    set (record, "backup", backup.getFullPathName());
    set (record, "phase", "installing");
    saveRecord (record, &sessionJson, journal);

    try
    {
        replaceTargetBinary (proxy, proxyHash, target, { originalHash }, "Original changed during connection");
    }
    catch (const std::exception&)
    {
        // A target that another program changed was put back untouched and never held the
        // proxy: no session to recover from there.
        if (! fileHashIs (target, proxyHash))
        {
            journal.deleteFile();
            set (record, "phase", "prepared");
            saveJsonAtomically (sessionJson, record);
        }
        throw;
    }

    set (record, "phase", "installed");
    saveRecord (record, &sessionJson, journal);
}

void restoreOrDeploy (const juce::File& path, bool deploy)
{
    if (deploy)
        reportProgress (0.98, "Publishing edited sound");
    else
        reportProgress (0.05, "Restoring original sound");

    const bool givenWorkspace = path.isDirectory();
    const auto sessionPath = givenWorkspace ? path.getChildFile ("session.json") : path;
    auto record = readJsonFile (sessionPath);
    const auto workspace = givenWorkspace ? path : sessionFile (record, "workspace");
    const auto target = sessionFile (record, "target");
    const auto originalHash = sessionText (record, "originalHash");
    const auto proxyHash = sessionText (record, "proxyHash");
    refuseLinkedTarget (target);

    const auto lock = lockTargetFiles (target);
    record = readJsonFile (sessionPath);

    const bool ownsWorkspace = givenWorkspace || workspaceBelongsTo (workspace, record);
    const auto sessionJson = workspace.getChildFile ("session.json");
    const auto* savedSession = ownsWorkspace && workspace.isDirectory() ? &sessionJson : nullptr;
    const auto journal = journalFileFor (target);
    settleStrandedFiles (sweepStagedFiles (target, workspace, ownHashesOf (record), ownSourcesOf (record)), target,
                         record, savedSession, journal);

    // Given the journal, the record is the journal's: a rebuild since has recorded its edit
    // in session.json alone, which a restore writes back as it is. (A deploy checks the
    // journal's own edit: that is what it would put in place.)
    if (! deploy && ! givenWorkspace && savedSession != nullptr)
    {
        const auto current = readJsonFile (sessionJson);
        for (const auto* key : { "editable", "editableMetadata", "optimisation" })
            if (current.hasProperty (key))
                set (record, key, current[key]);
    }

    juce::File editable;
    if (deploy)
    {
        // The edit is described afresh: the record may come from another program's folder.
        editable = checkedEditable (record, workspace);
        const auto editMetadata = probeMiniPlugin (editable);
        checkHostContract (record["metadata"], editMetadata);
        set (record, "editableMetadata", editMetadata);
        set (record, "restartRequired", (int) record["metadata"]["channels"] != (int) editMetadata["channels"]);
    }
    else
    {
        set (record, "restartRequired", false);
    }

    const auto targetHash = hashFile (target);
    const auto deployedHash = record["deployedHash"].toString();

    if (targetHash == proxyHash)
    {
        const auto backup = checkedBackup (record, target);
        if (deploy)
        {
            // Recorded before the move: a run killed after it still recognises its edit.
            const auto editHash = hashFile (editable);
            set (record, "deployedHash", editHash);
            set (record, "deployed", true);
            saveRecord (record, savedSession, journal);
            replaceTargetBinary (editable, editHash, target, { proxyHash }, modifiedOutside);
        }
        else
        {
            replaceTargetBinary (backup, originalHash, target, { proxyHash }, modifiedOutside);
        }
    }
    else if (targetHash == originalHash)
    {
        if (deploy)
            fail ("The original sound is in place: there is no live session to deploy");
    }
    else if (deployedHash.isNotEmpty() && targetHash == deployedHash)
    {
        if (! deploy)
            replaceTargetBinary (checkedBackup (record, target), originalHash, target, { deployedHash },
                                 modifiedOutside);
    }
    else
    {
        fail (modifiedOutside);
    }

    set (record, "deployed", deploy);
    set (record, "phase", "restored");
    if (savedSession != nullptr)
        saveJsonAtomically (sessionJson, record);

    if (pathExists (journal) && ! journal.deleteFile())
        fail ("Could not remove " + journal.getFullPathName());

    if (ownsWorkspace && juce::File::isAbsolutePath (record["proxy"].toString()))
        cleanWorkspace (workspace, juce::File (record["proxy"].toString()));
}
} // namespace Tarpo

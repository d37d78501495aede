/*
 * Turns a sound binary into a prepared live session workspace. It refuses symbolic links and
 * existing proxies, recovers the embedded Vemra project, probes the binary's metadata, and copies
 * the adapter sources and the channel header into the workspace's sdk folder. It then writes
 * session.json in phase "prepared" and saves it atomically again after each build: once with the
 * base fields, again with the editable binary and its metadata, and last with the proxy path and
 * hash. The proxy source is generated from the original's metadata, so the proxy presents the
 * original's controls to the host.
 */
#include "tool/session/LivePreparation.h"

#include "tool/build/MiniPluginBuild.h"
#include "tool/capsule/BinarySection.h"
#include "tool/capsule/SectionNames.h"
#include "tool/files/FileHelpers.h"
#include "tool/jobs/Optimisation.h"
#include "tool/jobs/Progress.h"
#include "tool/json/JsonFile.h"
#include "tool/probe/MiniPluginProbe.h"
#include "tool/project/ProjectRecovery.h"
#include "tool/session/ProxySource.h"
#include "tool/session/SessionFiles.h"
#include "files/ToolError.h"

namespace Tarpo
{
namespace
{
// A binary counts as a proxy when it carries a section named markerSectionName; a missing section
// gives false.
bool isProxy (const juce::File& target)
{
    // Anything that cannot be read as a binary with a marker counts as no proxy: recovery
    // then says what is wrong with it.
    try
    {
        const auto bytes = readBinary (target);
        return ! findBinarySection (viewOf (bytes), markerSectionName).empty();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// The record must hold a DynamicObject, as the one made in prepareLiveSession does.
void set (juce::var& record, const char* key, const juce::var& value)
{
    record.getDynamicObject()->setProperty (key, value);
}
} // namespace

void prepareLiveSession (const juce::File& target, const juce::File& workspace, const juce::String& compiler,
                         const juce::File& adapterFolder, const juce::File& channelHeader, bool buffered,
                         const juce::String& optimisation)
{
    // Taken before any work, so createdAt marks when preparation began rather than when the builds
    // ended.
    const auto createdAt = juce::Time::currentTimeMillis();
    reportProgress (0.01, "Recovering embedded project");

    refuseLinkedTarget (target);
    if (isProxy (target))
        fail ("This file is already a Tarpo proxy. Restore/resume its recorded session or select the original backup.");

    const auto manifest = recoverEmbeddedProject (target, workspace);
    if (manifest["mode"].toString() != "vemra")
        fail ("Live connection currently requires a Vemra (.v) Sound project");

    const auto metadata = probeMiniPlugin (target);

    const auto instances = workspace.getChildFile ("instances");
    const auto proxyFolder = workspace.getChildFile ("tarpo");
    if (! instances.createDirectory() || ! proxyFolder.createDirectory())
        fail ("Could not prepare live directories");

    // The four adapter files are copied one by one, and the first one that is missing or cannot be
    // copied stops preparation and is named in the error.
    const auto sdk = workspace.getChildFile ("sdk");
    for (const auto* name : { "plugin.h", "miniplugin.h", "VSound.h", "VSound.cpp" })
    {
        const auto source = adapterFolder.getChildFile (name);
        if (! source.existsAsFile() || ! ensureDirectory (sdk) || ! source.copyFileTo (sdk.getChildFile (name)))
            fail (juce::String ("Missing adapter: ") + name);
    }

    const auto headerFolder = sdk.getChildFile ("vemra");
    if (! ensureDirectory (headerFolder) || ! channelHeader.existsAsFile()
        || ! channelHeader.copyFileTo (headerFolder.getChildFile ("tarpo.h")))
        fail ("Could not install Tarpo header");

    const auto name = manifest["name"].toString();
    juce::var record (new juce::DynamicObject());
    set (record, "version", 1);
    set (record, "phase", "prepared");
    set (record, "target", target.getFullPathName());
    set (record, "originalHash", hashFile (target));
    set (record, "metadata", metadata);
    set (record, "buffered", buffered);
    set (record, "workspace", workspace.getFullPathName());
    set (record, "createdAt", createdAt);
    if (optimisation.isNotEmpty())
    {
        if (! isValidOptimisation (optimisation))
            fail ("Invalid optimisation setting");
        set (record, "optimisation", optimisation);
    }
    set (record, "compiler", compiler);
    set (record, "name", name);
    set (record, "entry",
         workspace.getChildFile ("project").getChildFile (manifest["entry"].toString()).getFullPathName());
    const auto sessionJson = workspace.getChildFile ("session.json");
    // Saved before the builds, so the record is on disk even if a build fails; each later save
    // rewrites it atomically with the fields gained so far.
    saveJsonAtomically (sessionJson, record);

    if (! proxyFolder.getChildFile (name + ".v")
              .replaceWithText (generateProxySource (metadata, name, instances), false, false, "\n"))
        fail ("Could not generate Tarpo source");

    // The false build makes the editable plugin and the true build makes the proxy; their number
    // pairs follow on from each other, 0.08 to 0.57 and then 0.57 to 0.94.
    const auto editable = buildMiniPlugin (workspace, compiler, false, 0.08, 0.57);
    set (record, "editable", editable.binary.getFullPathName());
    set (record, "editableMetadata", editable.metadata);
    saveJsonAtomically (sessionJson, record);

    const auto proxy = buildMiniPlugin (workspace, compiler, true, 0.57, 0.94);
    set (record, "proxy", proxy.binary.getFullPathName());
    // installProxy and restoreOrDeploy compare the target's hash with proxyHash to tell whether
    // the proxy is what sits in place.
    set (record, "proxyHash", hashFile (proxy.binary));
    saveJsonAtomically (sessionJson, record);
}
} // namespace Tarpo

// A session served without the build tool: the workspace's record names a build as the live
// one, as the tool leaves it after an install, and a script that does nothing stands in for
// the tool, so "connect" only reads the record and starts the worker.
#pragma once

#include "live/BelmorTarpo.h"

#include "support/Eventually.h"
#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace StandInSession
{
inline juce::File fileOf (const std::filesystem::path& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

/** Writes the workspace's session.json naming build as the live one, with metadata (one
    control, "Level", unless another is given) for the original and the build, and makes the
    instances folder. */
inline void record (const std::filesystem::path& workspace, const std::filesystem::path& build,
                    const char* metadataJson = R"({"controls": [{"name": "Level", "type": 1}]})")
{
    std::filesystem::create_directories (workspace / "instances");
    const auto metadata = juce::JSON::parse (metadataJson);
    auto* object = new juce::DynamicObject();
    object->setProperty ("phase", "installed");
    object->setProperty ("editable", fileOf (build).getFullPathName());
    object->setProperty ("metadata", metadata);
    object->setProperty ("editableMetadata", metadata);
    fileOf (workspace / "session.json").replaceWithText (juce::JSON::toString (juce::var (object)));
}

/** A session of the workspace whose tool is a script in folder that does nothing, its target
    a file named targetName there. */
inline std::unique_ptr<BelmorTarpo> make (TestSupport::TemporaryFolder& folder, const std::filesystem::path& workspace,
                                          const char* targetName)
{
    const auto script = folder.write ("tool.sh", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions (script, std::filesystem::perms (0755));
    auto session = std::make_unique<BelmorTarpo> (fileOf (script));
    session->setTarget (fileOf (folder.write (std::string ("game/") + targetName, "")));
    session->setWorkspace (fileOf (workspace));
    return session;
}

/** Takes the lock and connects: true once the recorded build is loaded. */
inline bool connect (BelmorTarpo& session)
{
    using namespace std::chrono_literals;
    if (! session.lockLiveSession() || ! session.startConnect ("Preparing live sound", {}, {}, {}, "-O2"))
        return false;
    return TestSupport::eventually ([&] { return ! session.isBusy() && session.isBuildLoaded(); }, 120s)
        && session.isConnected();
}
} // namespace StandInSession

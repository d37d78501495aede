// prepare: another application's Sound turned into a live workspace: its embedded project
// recovered, its contract recorded, a proxy source generated, and the editable build and the
// proxy built beside it.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Prepares workspace (which must not exist) from target. compiler is stored as given;
    the adapter folder holds plugin.h, miniplugin.h, VSound.h and VSound.cpp; channelHeader
    is the live channel's header; optimisation may be empty. Reports progress from 0.01 to
    0.94. Raises, before anything is created: "Target is a symbolic link; choose the file it
    points to", "This file is already a Tarpo proxy. Restore/resume its recorded session or
    select the original backup."; then the texts of recovery, "Live connection currently
    requires a Vemra (.v) Sound project", the probe's, "Could not prepare live directories",
    "Missing adapter: <name>", "Could not install Tarpo header", "Invalid optimisation
    setting", "Could not generate Tarpo source" and the builds'. What was written before a
    failure stays; the target is never changed. */
void prepareLiveSession (const juce::File& target, const juce::File& workspace, const juce::String& compiler,
                         const juce::File& adapterFolder, const juce::File& channelHeader, bool buffered,
                         const juce::String& optimisation);
} // namespace Tarpo

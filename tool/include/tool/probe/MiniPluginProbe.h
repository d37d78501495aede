// What a built Sound mini-plugin offers its hosts, as the metadata JSON the build verifies
// every build with, live connect records and `inspect` writes. The sound is never run in
// the tool's own process: the library probe program loads it, creates it at 48000 Hz and
// describes it (Platform::LibraryProbe, Sound mode), so a sound that faults, hangs, exits
// or prints ends or fills only the probe. The tool checks every count and text of the
// answer (with the checks the Sound host makes, MiniPlugin::ControlRecords) and builds the
// JSON from it.
#pragma once

#include "platform/LibraryProbe.h"

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** The metadata object of the mini-plugin in binary: "channels", "controls", "presets",
    "groups" (see the metadata JSON in docs). Raises, the first that applies:
    "Could not load original Sound mini-plugin: " and the reason; "Missing Sound ABI
    function: " and the first missing name; "Unsupported mini-plugin ABI"; "Could not
    instantiate original Sound" (no sound created; with ": " and the signal, the exit or
    "no answer in N s" when the probe ended or did not answer after loading); "Invalid
    original controls"; "Non-finite control metadata"; "Invalid menu options"; "Invalid
    preset count"; "Invalid preset value count"; "Unsupported Sound channel count";
    "Invalid control groups" (each with ": " and what is wrong where the record checks say). */
juce::var probeMiniPlugin (const juce::File& binary, int timeoutMs = Platform::LibraryProbe::defaultTimeoutMs);

/** inspect: probeMiniPlugin of binary saved to output with saveJsonAtomically. */
void inspectMiniPlugin (const juce::File& binary, const juce::File& output);
} // namespace Tarpo

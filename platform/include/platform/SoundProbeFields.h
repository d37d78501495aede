// The fields of the library probe's Sound answer (LibraryProbe::Mode::sound), in the order
// the probe writes them. The probe program writes them and the build tool reads them; each
// is a tag byte, a 32-bit little-endian length and that many bytes. Integers are 32-bit
// little-endian; a text is a 32-bit length and its bytes (a null text is sent empty, and no
// text is longer than maxText); records are sent as the bytes of the SDK's records.
#pragma once

#include <cstdint>

namespace Platform::SoundProbeFields
{
enum Tag : char
{
    loaded = 'L',          // the loader took the library; nothing
    refused = 'F',         // the loader refused it: its reason (naming the library "/proc/self/fd/3"); the answer ends
    missing = 'M',         // a required export is missing: its name; the answer ends
    abiVersion = 'V',      // what getMiniPluginABIVersion answered; the answer ends unless it is 1
    optional = 'O',        // which optional exports exist: one bit per OptionalExport
    createdNothing = 'N',  // soundCreate gave no sound; the answer ends
    created = 'C',         // soundCreate gave a sound; nothing
    controls = 'R',        // the controls record's count, its first min (count, 128) controls and
                           // its groups, or nothing when getControls gave none
    metadataVersion = 'U', // soundGetControlMetadataVersion's answer, when exported
    controlMetadata = 'K', // per control with metadata: key, scope texts; scope start, size,
                           // input, canonical index (0 where not exported)
    presetCount = 'P',     // soundGetNumPresets's answer, when it and soundGetPresetName exist
    preset = 'Q',          // per preset (count at most 128): its name, its value count (0
                           // without the value exports), the values when the count is 0..128
    channels = 'H',        // soundGetNumChannels's answer
    destroyed = 'D',       // soundDestroy returned; nothing
    end = 'E'              // the last field (LibraryProbe::soundEnd)
};

enum OptionalExport : std::uint32_t
{
    hasMetadataVersion = 1u << 0,
    hasKey = 1u << 1,
    hasScope = 1u << 2,
    hasScopeStart = 1u << 3,
    hasScopeSize = 1u << 4,
    hasInput = 1u << 5,
    hasCanonical = 1u << 6,
    hasPresetCount = 1u << 7,
    hasPresetName = 1u << 8,
    hasPresetValueCount = 1u << 9,
    hasPresetValue = 1u << 10
};

/** The longest text the probe sends; a longer one is cut there. */
constexpr std::uint32_t maxText = 4096;
/** The most presets and preset values the probe reads. */
constexpr std::int32_t maxPresets = 128, maxPresetValues = 128;
} // namespace Platform::SoundProbeFields

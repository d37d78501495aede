// What a plug-in tells a VST2 host of itself beyond JUCE's wrapper: its unique id, the name
// it presents, and the VST3 class id a host derives from the VST2 id to match a plug-in to
// its VST3 twin. The identity record at the end of the plug-in's own file (PluginIdentity.h)
// gives an exported plug-in its own name.
#pragma once

#include <array>
#include <cstdint>

namespace Engine
{
class Vst2Identity
{
public:
    /** The id for a module of this base name, when neither a host nor a record gives one:
        the carried plug-ins' names give their kinds' ids, any other name the low 32 bits of
        its 64-bit FNV-1a hash (never 0). */
    static std::uint32_t moduleNameId (const char* baseName);

    /** The identity cache when a host set it; else the module's record's id, else its
        name's; the latter two are cached. */
    static std::uint32_t uniqueId();

    /** The record's name when the module has a valid record, else fixedName. */
    static const char* presentedName (const char* fixedName);

    using ClassId = std::array<std::uint8_t, 16>;

    /** The VST3 class id derived from a VST2 id: the text of 'VSE' (for the controller) or
        'VST', the id, and the codes of the first nine characters of the fixed name with A-Z
        lower-cased, read back as the fields of a GUID (the first three little-endian). */
    static ClassId makeFuid (bool forController, std::uint32_t uniqueId, const char* fixedName);
};
} // namespace Engine

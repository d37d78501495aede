/*
 * Derives the plug-in's numeric identity from the module name, and builds a 16-byte class ID from
 * a kind, that identity and part of a fixed name.
 */
#include "engine/identity/Vst2Identity.h"

#include "engine/identity/IdentityCache.h"
#include "platform/Fnv1a.h"

#include <PluginIdentity.h>

#include <cstring>

namespace Engine
{
std::uint32_t Vst2Identity::moduleNameId (const char* baseName)
{
    const char* name = baseName != nullptr ? baseName : "";
    // The three fixed module names map to fixed identities; any other name is hashed.
    if (std::strcmp (name, "Sound Belmor") == 0)
        return HostIdentity::sound;
    if (std::strcmp (name, "Effect Belmor") == 0)
        return HostIdentity::effect;
    if (std::strcmp (name, "Synth Belmor") == 0)
        return HostIdentity::synth;

    // The low 32 bits of the 64-bit FNV-1a hash are used, and a result of zero is replaced, so the
    // identity is never 0.
    const auto id = static_cast<std::uint32_t> (Platform::fnv1a64 (name, std::strlen (name)));
    return id != 0 ? id : 0xDEADBEEFu;
}

std::uint32_t Vst2Identity::uniqueId() { return VemraPluginIdentity::resolve (identityCache, moduleNameId); }

const char* Vst2Identity::presentedName (const char* fixedName) { return VemraPluginIdentity::displayName (fixedName); }

Vst2Identity::ClassId Vst2Identity::makeFuid (bool forController, std::uint32_t uniqueId, const char* fixedName)
{
    // The text's 32 hexadecimal digits are these 16 bytes in order.
    const std::uint32_t kind = forController ? 0x565345u : 0x565354u; // 'VSE', 'VST'
    // Bytes 0 to 2 hold the kind, bytes 3 to 6 the unique ID most significant first, and bytes 7
    // to 15 up to nine characters of the name in lower case. Bytes the name does not reach stay
    // zero.
    std::uint8_t text[16] = {
        std::uint8_t (kind >> 16),     std::uint8_t (kind >> 8),      std::uint8_t (kind),
        std::uint8_t (uniqueId >> 24), std::uint8_t (uniqueId >> 16), std::uint8_t (uniqueId >> 8),
        std::uint8_t (uniqueId),
    };
    const char* name = fixedName != nullptr ? fixedName : "";
    for (std::size_t i = 0; i < 9 && name[i] != 0; ++i)
    {
        const auto c = static_cast<std::uint8_t> (name[i]);
        // Only A to Z are lowered. For the name "AB", text[7] is 'a' and text[8] is 'b'.
        text[7 + i] = c >= 'A' && c <= 'Z' ? std::uint8_t (c - 'A' + 'a') : c;
    }

    // Read back as a GUID: one 32-bit and two 16-bit fields stored least significant byte
    // first, then eight bytes as they stand.
    return { text[3], text[2], text[1],  text[0],  text[5],  text[4],  text[7],  text[6],
             text[8], text[9], text[10], text[11], text[12], text[13], text[14], text[15] };
}
} // namespace Engine

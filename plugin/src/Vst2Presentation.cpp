/*
 * Answers a VST2 host's questions about the plug-in's identity in place of JUCE's wrapper.
 * present() stamps the id, version and flags onto the effect record once the entry has built it.
 * answers() tells the entry's dispatcher which opcodes to keep back from the wrapper, and answer()
 * fills those in. Every name passes through copyName, which fits it to the host's fixed buffer;
 * the class id and the canDo replies come from the private helpers below.
 */
#include "Vst2Presentation.h"

#include "engine/identity/Vst2Identity.h"
#include "records/Utf8Cut.h"

#include <cstring>
#include <string_view>

#if ! defined(VEMRA_PRESENTED_NAME) || ! defined(JucePlugin_Manufacturer)
 #error "each plug-in target defines the name it presents and its maker"
#endif

namespace
{
// The same value fills the record's version field and answers effGetVendorVersion, so the two
// always agree.
constexpr Vst2::VstInt32 presentedVersion = 100;

// Packs four characters with the first in the highest byte, so a code compares equal to the
// integer a host builds from the same letters. The cast through uint8_t keeps a character with its
// high bit set from sign-extending over the other bytes.
constexpr Vst2::VstInt32 fourCharacters (const char (&code)[5])
{
    return Vst2::VstInt32 ((std::uint32_t (std::uint8_t (code[0])) << 24)
                           | (std::uint32_t (std::uint8_t (code[1])) << 16)
                           | (std::uint32_t (std::uint8_t (code[2])) << 8) | std::uint32_t (std::uint8_t (code[3])));
}

// Follows the VST2 canDo convention: 1 for a listed ability, -1 for a firm no, and 0 for an
// unknown ability or a null text.
Vst2::VstIntPtr canDo (const juce::AudioProcessor* processor, const char* text)
{
    if (text == nullptr)
        return 0;

    static constexpr std::string_view yes[] = { "receiveVstEvents",   "receiveVstMidiEvent",   "receiveVstMidiEvents",
                                                "sendVstEvents",      "sendVstMidiEvent",      "sendVstMidiEvents",
                                                "receiveVstTimeInfo", "conformsToWindowRules", "bypass" };
    const std::string_view asked (text);
    for (auto known : yes)
        if (asked == known)
            return 1;
    // This is declined with -1 rather than left unknown at 0.
    if (asked == "openCloseAnyThread")
        return -1;
    // MPE follows the processor; an effect the entry does not know (null processor) answers 0.
    if (asked == "MPE")
        return processor != nullptr && processor->supportsMPE() ? 1 : 0;
    return 0;
}

// Only the class-id request is handled, and 0 tells the host it was not. That request has index
// "stCA" or "stCa", value "FUID" and a buffer to fill.
Vst2::VstIntPtr vendorSpecific (const Vst2::AEffect& effect, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr)
{
    const bool classIdAsked = (index == fourCharacters ("stCA") || index == fourCharacters ("stCa"))
        && value == fourCharacters ("FUID") && ptr != nullptr;
    if (! classIdAsked)
        return 0;

    // From the id this instance presented: the module-wide one follows the mode of whichever
    // instance built a host last.
    const auto classId = Engine::Vst2Identity::makeFuid (false, std::uint32_t (effect.uniqueID), VEMRA_PRESENTED_NAME);
    std::memcpy (ptr, classId.data(), classId.size());
    return 1;
}
} // namespace

Vst2::VstIntPtr Vst2Presentation::copyName (void* destination, const char* text, size_t maxBytes)
{
    if (destination == nullptr)
        return 0;
    // Callers pass the host's field length minus one, so the terminator written after the prefix
    // stays inside the field. A name longer than the limit is cut at the last whole character that
    // fits.
    const auto length = MiniPlugin::Utf8Cut::prefixBytes (text, maxBytes);
    auto* bytes = static_cast<char*> (destination);
    std::memcpy (bytes, text, length);
    bytes[length] = 0;
    return 1;
}

void Vst2Presentation::present (Vst2::AEffect& effect)
{
    effect.uniqueID = Vst2::VstInt32 (Engine::Vst2Identity::uniqueId());
    effect.version = presentedVersion;
    // Only the no-sound-in-stop bit is cleared; every other flag the wrapper set is kept.
    effect.flags &= ~Vst2::effFlagsNoSoundInStop;
}

bool Vst2Presentation::answers (Vst2::VstInt32 opcode) noexcept
{
    switch (opcode)
    {
        case Vst2::effGetEffectName:
        case Vst2::effGetProductString:
        case Vst2::effGetVendorString:
        case Vst2::effGetVendorVersion:
        case Vst2::effGetVstVersion:
        case Vst2::effVendorSpecific:
        // These are all answered from the plug-in's identity and are never forwarded to the
        // wrapper.
        case Vst2::effCanDo: return true;
        default: return false;
    }
}

Vst2::VstIntPtr Vst2Presentation::answer (const Vst2::AEffect& effect, const juce::AudioProcessor* processor,
                                          Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr)
{
    switch (opcode)
    {
        case Vst2::effGetEffectName:
            return copyName (ptr, Engine::Vst2Identity::presentedName (VEMRA_PRESENTED_NAME),
                             Vst2::kVstMaxEffectNameLen - 1);
        case Vst2::effGetProductString:
            return copyName (ptr, Engine::Vst2Identity::presentedName (VEMRA_PRESENTED_NAME),
                             Vst2::kVstMaxProductStrLen - 1);
        case Vst2::effGetVendorString: return copyName (ptr, JucePlugin_Manufacturer, Vst2::kVstMaxVendorStrLen - 1);
        case Vst2::effGetVendorVersion: return presentedVersion;
        case Vst2::effGetVstVersion: return kVstVersion;
        case Vst2::effVendorSpecific: return vendorSpecific (effect, index, value, ptr);
        case Vst2::effCanDo: return canDo (processor, static_cast<const char*> (ptr));
        default:
            jassertfalse; // only what answers() accepts
            return 0;
    }
}

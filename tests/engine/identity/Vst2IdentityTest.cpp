// What the plug-in tells a VST2 host of itself: the id a module's name gives (against the
// published 64-bit FNV-1a vectors), the class id against the text it is defined by, and the
// unique id as the hosts leave it in the module-wide cache.
#include "engine/hosts/EffectPlugin.h"
#include "engine/hosts/SoundPlugin.h"
#include "engine/identity/IdentityCache.h"
#include "engine/identity/Vst2Identity.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "support/Fnv1aReference.h"
#include "ClassIdFromText.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace
{
using Engine::Vst2Identity;

std::uint64_t referenceFnv1a64 (std::string_view bytes)
{
    return TestSupport::referenceFnv1a<std::uint64_t> (bytes, 0xcbf29ce484222325ull, 0x100000001b3ull);
}

/** Puts the cache back as it was: the program's other tests build hosts that write it. */
class IdentityCacheKept
{
public:
    ~IdentityCacheKept() { Engine::identityCache.store (saved); }

private:
    std::uint32_t saved = Engine::identityCache.load();
};

TEST (Vst2IdentityModuleName, GivesTheCarriedPluginsTheirKindsAndAnyOtherNameItsHash)
{
    ASSERT_EQ (referenceFnv1a64 (""), 0xcbf29ce484222325ull) << "the published vector";
    ASSERT_EQ (referenceFnv1a64 ("a"), 0xaf63dc4c8601ec8cull) << "the published vector";
    // Found by a search: a name whose hash ends in 32 zero bits.
    ASSERT_EQ (referenceFnv1a64 ("ho6qadga") & 0xffffffffu, 0u);

    const struct
    {
        const char* name;
        std::uint32_t id;
    } cases[] = {
        { "Sound Belmor", 0x534F504Cu },
        { "Effect Belmor", 0x4546504Cu },
        { "Synth Belmor", 0x5359504Cu },
        { "", 0x84222325u },
        { "a", 0x8601ec8cu },
        { "MyThing", std::uint32_t (referenceFnv1a64 ("MyThing")) },
        { "effect belmor", std::uint32_t (referenceFnv1a64 ("effect belmor")) },
        { "Synth Plugin", std::uint32_t (referenceFnv1a64 ("Synth Plugin")) },
        { "ho6qadga", 0xDEADBEEFu },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Vst2Identity::moduleNameId (c.name), c.id);
    }
    EXPECT_EQ (Vst2Identity::moduleNameId (nullptr), 0x84222325u);
}

TEST (Vst2IdentityClassId, IsTheTextOfTheKindTheIdAndTheNameReadBackAsAGuid)
{
    const struct
    {
        bool forController;
        std::uint32_t id;
        const char* fixedName;
    } cases[] = {
        { false, 0x4546504Cu, "Effect Belmor" }, { false, 0x5359504Cu, "Synth Plugin" },
        { true, 0x4546504Cu, "Effect Belmor" },  { false, 0x534F504Cu, "Effect Belmor" },
        { false, 0xDEADBEEFu, "MIXED 12Zq" },    { false, 0x00000001u, "Pad.mk2 Exported" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.fixedName) + (c.forController ? ", controller" : ""));
        EXPECT_EQ (Vst2Identity::makeFuid (c.forController, c.id, c.fixedName),
                   classIdFromText (c.forController, c.id, c.fixedName));
    }

    // The effect build's, as its text 565354 4546504C 65 66 66 65 63 74 20 62 65 reads back.
    const Vst2Identity::ClassId effect { 0x45, 0x54, 0x53, 0x56, 0x50, 0x46, 0x65, 0x4c,
                                         0x66, 0x66, 0x65, 0x63, 0x74, 0x20, 0x62, 0x65 };
    EXPECT_EQ (Vst2Identity::makeFuid (false, 0x4546504Cu, "Effect Belmor"), effect);
}

TEST (Vst2IdentityUniqueId, IsTheCachedIdAndWithoutOneTheProgramsNameIdWhichIsThenKept)
{
    IdentityCacheKept kept;

    Engine::identityCache.store (0x534F504Cu);
    EXPECT_EQ (Vst2Identity::uniqueId(), 0x534F504Cu);

    // This program's file carries no record: its name decides, and the answer is cached.
    Engine::identityCache.store (0);
    const auto programName = std::filesystem::canonical ("/proc/self/exe").stem().string();
    const auto expected = Vst2Identity::moduleNameId (programName.c_str());
    EXPECT_EQ (Vst2Identity::uniqueId(), expected);
    EXPECT_EQ (Engine::identityCache.load(), expected);
    EXPECT_STREQ (Vst2Identity::presentedName ("Effect Belmor"), "Effect Belmor");
}

TEST (Vst2IdentityUniqueId, EachHostWritesItsKindsIdAsItIsBuilt)
{
    IdentityCacheKept kept;
    EmptyUserFolders userFolders;
    juce::ScopedJuceInitialiser_GUI juce;

    Engine::identityCache.store (0);
    {
        Engine::EffectPlugin effect;
        EXPECT_EQ (Engine::identityCache.load(), 0x4546504Cu) << "'EFPL'";
    }
    {
        Engine::SoundPlugin sound (48000.0f);
        EXPECT_EQ (Engine::identityCache.load(), 0x534F504Cu) << "'SOPL'";
    }
    {
        Engine::PluginAudioProcessor instrument (Engine::PluginAudioProcessor::modeInstrument);
        EXPECT_EQ (Engine::identityCache.load(), 0x5359504Cu) << "'SYPL'";
    }
    {
        Engine::PluginAudioProcessor effect (Engine::PluginAudioProcessor::modeEffect);
        EXPECT_EQ (Engine::identityCache.load(), 0x4546504Cu) << "'EFPL'";
        effect.setMode (Engine::PluginAudioProcessor::modeSound);
        EXPECT_EQ (Engine::identityCache.load(), 0x534F504Cu) << "'SOPL' after a switch to Sound mode";
    }
}
} // namespace

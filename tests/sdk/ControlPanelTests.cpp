// A real sound (tests/sdk/fixtures/ControlPanel.cpp) built by clang++-14 as a user build:
// its declared controls, groups and presets as a host reads them from the published records,
// its keys, scopes and input flags, and presets applied through the records changing what
// it plays.
#include "FixtureBuilds.h"
#include "RecordBytes.h"

#include <miniplugin.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace RecordBytes;

// The 32-bit word from u32At is turned into a float by memcpy, which copies the bit pattern
// without reading a uint32_t through a float pointer.
float f32At (const void* record, std::size_t offset)
{
    const std::uint32_t bits = u32At (record, offset);
    float value = 0;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** The fixture loaded straight through the dynamic loader, with one sound created. */
class Panel
{
public:
    Panel()
    {
        const auto path = SdkTests::fixtureLibrary ({ "ControlPanel", {}, {} });
        // An empty path leaves module null, so no sound is created and operator bool reports
        // false. RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps the fixture's
        // symbols out of other libraries' lookups.
        module = path.empty() ? nullptr : ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr)
            handle = get<void* (*) (float)> ("soundCreate") (48000);
    }

    // The sound is destroyed before dlclose, since soundDestroy's code lives in the library being
    // closed.
    ~Panel()
    {
        if (handle != nullptr)
            get<void (*) (void*)> ("soundDestroy") (handle);
        if (module != nullptr)
            ::dlclose (module);
    }

    explicit operator bool() const { return handle != nullptr; }

    // Each accessor looks up its symbol again through get on every call.
    const void* controls() { return get<const void* (*) (void*)> ("getControls") (handle); }
    const void* presets() { return get<const void* (*) (void*)> ("testGetPresets") (handle); }
    std::string text (const char* function, int index)
    {
        return get<const char* (*) (void*, int)> (function) (handle, index);
    }
    int isInput (int index) { return get<int (*) (void*, int)> ("soundIsControlInput") (handle, index); }
    int preset (int index) { return get<int (*) (void*, int)> ("soundOnPreset") (handle, index); }
    int control (int index, float value)
    {
        return get<int (*) (void*, int, float)> ("soundOnControl") (handle, index, value);
    }

    /** One block; the last sample of each channel. */
    std::pair<float, float> play()
    {
        // Both 32-sample channels are prefilled with -9, so a sample the sound did not write shows
        // up as -9.
        std::vector<float> left (32, -9.0f), right (32, -9.0f);
        float* outputs[] = { left.data(), right.data() };
        EXPECT_EQ (get<int (*) (void*, float**, int)> ("soundProcess") (handle, outputs, 32), 0);
        return { left.back(), right.back() };
    }

private:
    void* module = nullptr;
    void* handle = nullptr;

    template <class Function>
    Function get (const char* name)
    {
        // A missing symbol records a test failure naming it.
        auto* symbol = ::dlsym (module, name);
        EXPECT_NE (symbol, nullptr) << name;
        return reinterpret_cast<Function> (symbol);
    }
};

// The values a host should read for one declared control, in table order.
struct ControlRow
{
    const char* name;
    std::int32_t type;
    float min, max, initial;
    const char* key;
    const char* scope;
};

//==============================================================================
TEST (ControlPanel, DeclaredControlsGroupsAndPresetsReachTheHostRecordsAtTheirOffsets)
{
    Panel panel;
    ASSERT_TRUE (panel);
    const void* record = panel.controls();
    ASSERT_NE (record, nullptr);

    const ControlRow rows[] = {
        { "Pitch", 1, 20, 2000, 440, "c1/root/Pitch/0", "c1" },
        { "Wave", 5, 0, 2, 0, "c1/root/Wave/0", "c1" },
        { "Gain", 1, 0, 2, 1, "control/Gain", "control/Gain" },
        { "Pan", 4, -1, 1, 0, "root/Mix/Pan/0", "root" },
        { "Mute", 3, 0, 1, 0, "root/Mix/Mute/0", "root" },
        { "Trigger", 2, 0, 1, 0, "root/Trigger/0", "root" },
        { "Level", 6, 0, 1, 0, "root/Level/0", "root" },
        { "PITCH\nBEND", 7, 0, 16384, 8192, "root/Wheels/PITCH\nBEND/0", "root" },
        { "MOD\nWHEEL", 7, 0, 127, 0, "root/Wheels/MOD\nWHEEL/0", "root" },
        { "Gain", 1, 0, 1, 0.25f, "root/Gain/0", "root" },
    };

    // The controls record starts with its control count as a 32-bit word at offset 0.
    ASSERT_EQ (u32At (record, 0), std::size (rows));
    for (std::size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (std::to_string (i) + " " + row.name);
        EXPECT_EQ (captionAt (record, controlAt (i)), row.name);
        // Within one control entry, the type is at +36, the minimum, maximum and initial value at
        // +40, +44 and +48, and the current value at +4296. The current value still equals the
        // initial value here because nothing has changed it.
        EXPECT_EQ (static_cast<std::int32_t> (u32At (record, controlAt (i) + 36)), row.type);
        EXPECT_EQ (f32At (record, controlAt (i) + 40), row.min);
        EXPECT_EQ (f32At (record, controlAt (i) + 44), row.max);
        EXPECT_EQ (f32At (record, controlAt (i) + 48), row.initial);
        EXPECT_EQ (f32At (record, controlAt (i) + 4296), row.initial);
        EXPECT_EQ (panel.text ("soundGetControlKey", (int) i), row.key);
        EXPECT_EQ (panel.text ("soundGetControlScope", (int) i), row.scope);
        // Only PITCH BEND at index 7 is an input control. The MOD WHEEL at index 8 is not.
        EXPECT_EQ (panel.isInput ((int) i), i == 7 ? 1 : 0);
    }

    // The Wave menu's option count is at +68, and its options start at +72 with 33 bytes each, so
    // option 2 begins at +138.
    EXPECT_EQ (u32At (record, controlAt (1) + 68), 3u);
    EXPECT_EQ (captionAt (record, controlAt (1) + 72 + 2 * 33), "Noise");

    const struct
    {
        const char* name;
        std::int32_t x, height;
        std::uint32_t start, length;
    } groups[] = {
        { "Osc", -1, -1, 0, 2 },
        { "Mix", -1, -1, 2, 3 },
        { "Wheels", 10, 80, 7, 2 },
    };
    // The group count sits at offset 551428 of the same record.
    ASSERT_EQ (u32At (record, 551428), std::size (groups));
    for (std::size_t g = 0; g < std::size (groups); ++g)
    {
        SCOPED_TRACE (groups[g].name);
        EXPECT_EQ (captionAt (record, groupAt (g)), groups[g].name);
        // A group's x is at +36 and its height at +48, and its first control and count at +52 and
        // +56. For example, Wheels covers controls 7 and 8.
        EXPECT_EQ (static_cast<std::int32_t> (u32At (record, groupAt (g) + 36)), groups[g].x);
        EXPECT_EQ (static_cast<std::int32_t> (u32At (record, groupAt (g) + 48)), groups[g].height);
        EXPECT_EQ (u32At (record, groupAt (g) + 52), groups[g].start);
        EXPECT_EQ (u32At (record, groupAt (g) + 56), groups[g].length);
    }

    const void* presets = panel.presets();
    // The presets record also begins with its count. Each preset has a caption, its value count at
    // +36, and 4-byte values from +40.
    ASSERT_EQ (u32At (presets, 0), 3u);
    EXPECT_EQ (captionAt (presets, presetAt (0)), "Init");
    EXPECT_EQ (captionAt (presets, presetAt (1)), "Quiet");
    EXPECT_EQ (captionAt (presets, presetAt (2)), "Loud");
    EXPECT_EQ (u32At (presets, presetAt (1) + 36), 10u);
    // Quiet's value for control 7 is 100, the pitch bend that the next test shows is ignored.
    EXPECT_EQ (f32At (presets, presetAt (1) + 40 + 4 * 7), 100.0f);
    // Loud asks Pitch for 5000, above its maximum of 2000.
    EXPECT_EQ (f32At (presets, presetAt (2) + 40), 5000.0f);
}

TEST (ControlPanel, PresetsAppliedThroughTheRecordsChangeWhatTheSoundPlays)
{
    Panel panel;
    ASSERT_TRUE (panel);

    // Left is Gain x (1 - Mute), right Pitch / 1000 + Wave; the meter shows the left level.
    struct Step
    {
        const char* what;
        int preset;
        float left, right, pitchBend, meter;
    };

    // As declared: left is Gain 1 × (1 − 0) = 1, and right is 440 / 1000 + 0 = 0.44. Loud's Pitch
    // of 5000 clamps to 2000, giving right 2000 / 1000 + 2 = 4 and left a Gain clamped to 2.
    const Step steps[] = {
        { "as declared", -1, 1.0f, 0.44f, 8192, 1.0f },
        { "Quiet", 1, 0.25f, 1.22f, 8192, 0.25f },
        { "Loud clamps its values and leaves the rest", 2, 2.0f, 4.0f, 8192, 1.0f },
        { "Init", 0, 1.0f, 0.44f, 8192, 1.0f },
    };

    for (auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // A preset of -1 plays the sound without applying any preset.
        if (step.preset >= 0)
        {
            ASSERT_EQ (panel.preset (step.preset), 0);
        }

        const auto [left, right] = panel.play();
        EXPECT_FLOAT_EQ (left, step.left);
        EXPECT_FLOAT_EQ (right, step.right);
        // Pitch bend stays at 8192 through every step, including Quiet, which asks for 100.
        EXPECT_EQ (f32At (panel.controls(), controlAt (7) + 4296), step.pitchBend)
            << "an input control ignores presets";
        // The meter follows the left level, and its readout clamps to 1 when Loud plays at 2.
        EXPECT_FLOAT_EQ (f32At (panel.controls(), controlAt (6) + 4296), step.meter);
    }

    // A host's control change through the records: Mute silences the left channel.
    ASSERT_EQ (panel.control (4, 1), 0);
    // Control 4 is Mute, and setting it to 1 makes left Gain × 0.
    EXPECT_EQ (panel.play().first, 0.0f);
    // Only three presets exist, so index 3 is refused with 1 where success gives 0.
    EXPECT_EQ (panel.preset (3), 1);
}
} // namespace

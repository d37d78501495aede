// What the tests of the legacy effect and synth exports share: a fixture loaded through
// miniplugin.hpp's module loader, its export sets looked up by name, planar stereo buffers,
// and host-style reads at fixed offsets.
#pragma once

#include "FixtureBuilds.h"

#include <miniplugin.hpp>
#include <plugin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace LegacyExportsFixtures
{
using MiniPlugin::Effect;
using MiniPlugin::Note;
using MiniPlugin::Synth;
using MiniPlugin::Sound::Module;

// Looks a symbol up by name and casts it to the export's function pointer type. A missing symbol
// adds a non-fatal failure naming it and returns null, so the constructors keep going and
// complete() reports the gap.
template <typename Function>
inline Function exportOf (const Module& module, const char* name)
{
    auto function = reinterpret_cast<Function> (module.find (name));
    EXPECT_NE (function, nullptr) << name;
    return function;
}

// An empty path from fixtureLibrary returns nullptr without a failure. An open that fails records
// the loader's error text.
inline std::shared_ptr<Module> load (const SdkTests::FixtureBuild& build)
{
    const auto path = SdkTests::fixtureLibrary (build);
    if (path.empty())
        return nullptr;

    std::string error;
    auto module = Module::open (path, error);
    EXPECT_NE (module, nullptr) << error;
    return module;
}

/** The exports every legacy mini-plugin has. */
struct CommonExports
{
    // Held by every export set so the library stays loaded while its function pointers are stored
    // here.
    std::shared_ptr<Module> module;
    MiniPlugin::GetABIVersionFunction getMiniPluginABIVersion = nullptr;
    MiniPlugin::GetVersionFunction getVersion = nullptr;
    MiniPlugin::GetControlsFunction getControls = nullptr;
    MiniPlugin::GetBackgroundFunction getBackground = nullptr;
    MiniPlugin::GetDebugDataFunction getDebugData = nullptr;

    // Without a module, every pointer stays null and complete() returns false.
    explicit CommonExports (std::shared_ptr<Module> loaded) : module (std::move (loaded))
    {
        if (module == nullptr)
            return;

        getMiniPluginABIVersion = exportOf<MiniPlugin::GetABIVersionFunction> (*module, "getMiniPluginABIVersion");
        getVersion = exportOf<MiniPlugin::GetVersionFunction> (*module, "getVersion");
        getControls = exportOf<MiniPlugin::GetControlsFunction> (*module, "getControls");
        getBackground = exportOf<MiniPlugin::GetBackgroundFunction> (*module, "getBackground");
        getDebugData = exportOf<MiniPlugin::GetDebugDataFunction> (*module, "getDebugData");
    }

    // True only when all five common exports were found.
    bool complete() const
    {
        return getMiniPluginABIVersion != nullptr && getVersion != nullptr && getControls != nullptr
            && getBackground != nullptr && getDebugData != nullptr;
    }
};

// The common exports are looked up first by the base constructor, then the five effect entry
// points.
struct EffectExports : CommonExports
{
    Effect::CreateFunction effectCreate = nullptr;
    Effect::DestroyFunction effectDestroy = nullptr;
    Effect::OnControlFunction effectOnControl = nullptr;
    Effect::OnPresetFunction effectOnPreset = nullptr;
    Effect::ProcessFunction effectProcess = nullptr;

    explicit EffectExports (std::shared_ptr<Module> loaded) : CommonExports (std::move (loaded))
    {
        if (module == nullptr)
            return;

        effectCreate = exportOf<Effect::CreateFunction> (*module, "effectCreate");
        effectDestroy = exportOf<Effect::DestroyFunction> (*module, "effectDestroy");
        effectOnControl = exportOf<Effect::OnControlFunction> (*module, "effectOnControl");
        effectOnPreset = exportOf<Effect::OnPresetFunction> (*module, "effectOnPreset");
        effectProcess = exportOf<Effect::ProcessFunction> (*module, "effectProcess");
    }

    // Hides the base's complete() rather than overriding it, so it calls that one explicitly and
    // adds the effect exports.
    bool complete() const
    {
        return CommonExports::complete() && effectCreate != nullptr && effectDestroy != nullptr
            && effectOnControl != nullptr && effectOnPreset != nullptr && effectProcess != nullptr;
    }
};

// Adds the synth entry points and the per-note ones, all of which a complete synth must export.
struct SynthExports : CommonExports
{
    Synth::CreateFunction synthCreate = nullptr;
    Synth::DestroyFunction synthDestroy = nullptr;
    Synth::OnControlFunction synthOnControl = nullptr;
    Synth::OnPresetFunction synthOnPreset = nullptr;
    Synth::ProcessFunction synthProcess = nullptr;
    Note::StartFunction noteOnStart = nullptr;
    Note::StopFunction noteOnStop = nullptr;
    Note::PitchWheelFunction noteOnPitchWheel = nullptr;
    Note::ControlChangeFunction noteOnControlChange = nullptr;
    Note::OnControlFunction noteOnControl = nullptr;
    Note::OnPresetFunction noteOnPreset = nullptr;
    Note::ProcessFunction noteProcess = nullptr;

    explicit SynthExports (std::shared_ptr<Module> loaded) : CommonExports (std::move (loaded))
    {
        if (module == nullptr)
            return;

        synthCreate = exportOf<Synth::CreateFunction> (*module, "synthCreate");
        synthDestroy = exportOf<Synth::DestroyFunction> (*module, "synthDestroy");
        synthOnControl = exportOf<Synth::OnControlFunction> (*module, "synthOnControl");
        synthOnPreset = exportOf<Synth::OnPresetFunction> (*module, "synthOnPreset");
        synthProcess = exportOf<Synth::ProcessFunction> (*module, "synthProcess");
        noteOnStart = exportOf<Note::StartFunction> (*module, "noteOnStart");
        noteOnStop = exportOf<Note::StopFunction> (*module, "noteOnStop");
        noteOnPitchWheel = exportOf<Note::PitchWheelFunction> (*module, "noteOnPitchWheel");
        noteOnControlChange = exportOf<Note::ControlChangeFunction> (*module, "noteOnControlChange");
        noteOnControl = exportOf<Note::OnControlFunction> (*module, "noteOnControl");
        noteOnPreset = exportOf<Note::OnPresetFunction> (*module, "noteOnPreset");
        noteProcess = exportOf<Note::ProcessFunction> (*module, "noteProcess");
    }

    bool complete() const
    {
        return CommonExports::complete() && synthCreate != nullptr && synthDestroy != nullptr
            && synthOnControl != nullptr && synthOnPreset != nullptr && synthProcess != nullptr
            && noteOnStart != nullptr && noteOnStop != nullptr && noteOnPitchWheel != nullptr
            && noteOnControlChange != nullptr && noteOnControl != nullptr && noteOnPreset != nullptr
            && noteProcess != nullptr;
    }
};

/** Two planar channels of a fixed length. */
struct Stereo
{
    // Each channel gets frames samples, set to left or right.
    explicit Stereo (int frames, float left = 0.0f, float right = 0.0f)
        : samples { std::vector<float> (static_cast<std::size_t> (frames), left),
                    std::vector<float> (static_cast<std::size_t> (frames), right) }
    {}

    // The writable pointer array passed as a process call's output.
    float** channels() { return pointers; }
    // The same two pointers as const float**, which float** does not convert to implicitly, hence
    // the cast.
    const float** input() { return const_cast<const float**> (pointers); }
    // Read-only view of one channel's samples, for checking output.
    const std::vector<float>& operator[] (int channel) const { return samples[channel]; }

    std::vector<float> samples[2];
    // Built from samples, which is declared first and so already exists; the pointers hold only
    // while those vectors are not resized.
    float* pointers[2] { samples[0].data(), samples[1].data() };
};

// Compares exactly and reports only the first wrong sample, so a wrong block adds one failure
// instead of one per sample.
inline void expectAll (const std::vector<float>& samples, float expected, const std::string& what)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != expected)
        {
            ADD_FAILURE() << what << ": sample " << i << " is " << samples[i] << ", not " << expected;
            return;
        }
}

// Host-style reads at fixed offsets from the object's start.
template <typename T>
inline T readAt (const void* object, std::size_t offset)
{
    // memcpy reads a field at any byte offset without needing the offset to be aligned for T.
    T value;
    std::memcpy (&value, static_cast<const char*> (object) + offset, sizeof (T));
    return value;
}

// The effect fixture's build, used by load; inline so that every test file including this header
// shares one definition.
inline const SdkTests::FixtureBuild effectBuild { "LegacyEffect", {}, {} };
} // namespace LegacyExportsFixtures

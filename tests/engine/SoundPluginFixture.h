// The Sound host's test fixture: the hosted Sound mini-plugin built by clang++-14 once per
// test program, a reference tone, a planar block and a host over a fresh user's folders.
#pragma once

#include "engine/hosts/SoundPlugin.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/** The fixture built with these flags, once per test program. */
fs::path hostedSound (const std::vector<std::string>& flags = {})
{
    static const TestSupport::TemporaryFolder folder ("vemra-sound-host");
    static std::map<std::vector<std::string>, fs::path> built;

    if (auto found = built.find (flags); found != built.end())
        return found->second;

    const auto output = folder.path() / ("HostedSound" + std::to_string (built.size()) + ".so");
    auto compilerFlags = flags;
    compilerFlags.push_back ("-O1");
    const auto result = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "HostedSound.cpp" },
          {},
          compilerFlags,
          output });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    built[flags] = output;
    return output;
}

/** The tone the fixture plays on its left channel, computed here: amplitude level, a sine of
    frequency pitch at rate, from phase 0. */
struct ReferenceTone
{
    double level, pitch, rate, phase = 0.0;

    float next()
    {
        const double value = level * std::sin (phase);
        phase = std::fmod (phase + 2.0 * M_PI * pitch / rate, 2.0 * M_PI);
        return (float) value;
    }
};

/** A block of two planar channels and the host's spare third. */
struct Block
{
    explicit Block (int frames, float input = 0.0f)
        : in { std::vector<float> ((size_t) frames, input), std::vector<float> ((size_t) frames, input) },
          out { std::vector<float> ((size_t) frames, -9.0f), std::vector<float> ((size_t) frames, -9.0f),
                std::vector<float> ((size_t) frames, 0.0f) },
          frames (frames)
    {}

    bool runThrough (Engine::IPlugin& host)
    {
        const float* inputs[] = { in[0].data(), in[1].data() };
        float* outputs[] = { out[0].data(), out[1].data(), out[2].data() };
        return host.process (inputs, outputs, frames);
    }

    bool isSilent() const
    {
        for (int channel = 0; channel < 2; ++channel)
            for (float sample : out[channel])
                if (sample != 0.0f)
                    return false;
        return true;
    }

    std::vector<float> in[2];
    std::vector<float> out[3];
    int frames;
};

/** Calls one of the fixture's test exports in the library the host loaded. */
template <typename Result>
Result askSound (Engine::SoundPlugin& host, const char* name)
{
    auto* function = reinterpret_cast<Result (*)()> (::dlsym (host.getStatus().library, name));
    EXPECT_NE (function, nullptr) << name;
    return function != nullptr ? function() : Result {};
}

class SoundPluginTest : public testing::Test
{
protected:
    SoundPluginTest() { fs::create_directories (buildFolder); }

    std::unique_ptr<Engine::SoundPlugin> hostWith (const std::vector<std::string>& flags = {})
    {
        auto host = std::make_unique<Engine::SoundPlugin>();
        host->load (hostedSound (flags).c_str(), true);
        return host;
    }

    EmptyUserFolders folders;
    fs::path buildFolder = folders.home() / "Documents" / "Vemra Projects" / "build";
};
} // namespace

// What the adapter tests share: a built mini-plugin loaded with dlopen whose exports are
// called by name, and a block of planar stereo buffers whose outputs start as a marker.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <vector>

namespace AdapterModule
{
/** A loaded mini-plugin whose exports are called by name. */
class Module
{
public:
    explicit Module (const std::filesystem::path& path) : handle (::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE (handle, nullptr) << ::dlerror();
    }

    ~Module()
    {
        if (handle != nullptr)
            ::dlclose (handle);
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    template <typename Function>
    Function get (const char* name) const
    {
        auto* symbol = handle != nullptr ? ::dlsym (handle, name) : nullptr;
        EXPECT_NE (symbol, nullptr) << name;
        return reinterpret_cast<Function> (symbol);
    }

    /** Calls the export name with the arguments. */
    template <typename Result, typename... Arguments>
    Result call (const char* name, Arguments... arguments) const
    {
        auto* function = get<Result (*) (Arguments...)> (name);
        return function != nullptr ? function (arguments...) : Result();
    }

private:
    void* handle;
};

/** Two planar channels of frames samples, outputs filled with a marker. */
struct Block
{
    explicit Block (int count, float left = 0.0f, float right = 0.0f)
        : in { std::vector<float> ((size_t) count, left), std::vector<float> ((size_t) count, right) },
          out { std::vector<float> ((size_t) count, -9.0f), std::vector<float> ((size_t) count, -9.0f) }, frames (count)
    {}

    std::vector<float> in[2];
    std::vector<float> out[2];
    const float* inputs[2] { in[0].data(), in[1].data() };
    float* outputs[2] { out[0].data(), out[1].data() };
    int frames;

    bool channelIs (int channel, float value) const
    {
        for (float sample : out[channel])
            if (sample != value)
                return false;
        return true;
    }
};

using Handle = void*;
} // namespace AdapterModule

// Small helpers the build tool's tests share.
#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace ToolTests
{
/** A std::filesystem path as a juce::File. */
inline juce::File asFile (const std::filesystem::path& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

/** The message of the std::runtime_error the action raises, or "<no error>". */
inline std::string failureOf (const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "<no error>";
}
} // namespace ToolTests

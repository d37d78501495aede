// What the tests of the DSP library's controls share: collections on the heap, the keys and
// scopes a collection derives, the fault an action reports, and a member whose collection a
// sound borrows.
#pragma once

#include <vemra.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ControlsFixtures
{
/** Collections are half a megabyte: tests keep them on the heap, as sounds do. */
inline std::unique_ptr<vemra::Controls> makeControls() { return std::make_unique<vemra::Controls>(); }

inline std::vector<std::string> keysOf (const vemra::Controls& controls)
{
    std::vector<std::string> keys;
    for (int i = 0; i < (int) controls.count; ++i)
        keys.push_back (controls.key (i));
    return keys;
}

inline std::vector<std::string> scopesOf (const vemra::Controls& controls)
{
    std::vector<std::string> scopes;
    for (int i = 0; i < (int) controls.count; ++i)
        scopes.push_back (controls.scope (i));
    return scopes;
}

/** The message of the logic error that action throws, or "" when it throws none. */
inline std::string faultOf (const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::logic_error& error)
    {
        return error.what();
    }
    return "";
}

struct Member
{
    vemra::Controls controls;
    Member() { controls = { vemra::Dial ("Pitch", 20, 2000, 440), vemra::Menu ("Wave", "Sine", "Square") }; }
};
} // namespace ControlsFixtures

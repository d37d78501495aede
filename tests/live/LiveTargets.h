// Sounds for whole live sessions, each built once per process the plug-in's way (its
// project embedded, so that a live session can recover it).
#pragma once

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include "build/LiveWorkspace.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace LiveTargets
{
namespace fs = std::filesystem;

inline std::string contents (const fs::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

/** The SDK's square-wave example, built once per process the plug-in's way (its project
    embedded, so that a live session can recover it). */
inline const fs::path& squareTarget()
{
    static TestSupport::TemporaryFolder root ("live-square");
    static const fs::path target = [] {
        const auto source = contents (TestSupport::sourceFolder() / "sdk" / "src" / "Additive" / "Square.v");
        return LiveWorkspace::buildSound (root.path(), { "Square", "vemra", source, {} });
    }();
    return target;
}

/** A sound that plays its input, built once per process like the example. */
inline const fs::path& throughTarget()
{
    static TestSupport::TemporaryFolder root ("live-through");
    static const fs::path target = [] {
        const std::string source = "#include <vemra.h>\n"
                                   "using namespace vemra::basic;\n"
                                   "struct Through : stereo::Sound\n"
                                   "{\n"
                                   "    Through() { controls = { Dial (\"Level\", 0, 1, 1) }; }\n"
                                   "    void process() override\n"
                                   "    {\n"
                                   "        out.l = in.l * static_cast<float> (controls[0]);\n"
                                   "        out.r = in.r * static_cast<float> (controls[0]);\n"
                                   "    }\n"
                                   "};\n";
        return LiveWorkspace::buildSound (root.path(), { "Through", "vemra", source, {} });
    }();
    return target;
}
/** A sound written in C++ (its project's mode "cpp"): a live session recovers its project,
    then refuses it. */
inline const fs::path& cppTarget()
{
    static TestSupport::TemporaryFolder root ("live-cpp");
    static const fs::path target = [] {
        const std::string source = "#pragma once\n"
                                   "#include <vemra.h>\n"
                                   "using namespace vemra::basic;\n"
                                   "struct Plain : Sound\n"
                                   "{\n"
                                   "    Plain() { controls = { Dial (\"Level\", 0, 1, 0.5f) }; }\n"
                                   "    void process() override { out = static_cast<float> (controls[0]); }\n"
                                   "};\n";
        return LiveWorkspace::buildSound (root.path(), { "Plain", "cpp", source, {} });
    }();
    return target;
}
/** A sound that plays its input until its one control goes below a half: then it throws. */
inline const fs::path& throwingTarget()
{
    static TestSupport::TemporaryFolder root ("live-throwing");
    static const fs::path target = [] {
        const std::string source = "#include <vemra.h>\n"
                                   "#include <stdexcept>\n"
                                   "using namespace vemra::basic;\n"
                                   "struct Throwing : stereo::Sound\n"
                                   "{\n"
                                   "    Throwing() { controls = { Dial (\"Level\", 0, 1, 1) }; }\n"
                                   "    void process() override\n"
                                   "    {\n"
                                   "        if (controls[0] < 0.5)\n"
                                   "            throw std::runtime_error (\"too quiet\");\n"
                                   "        out.l = in.l;\n"
                                   "        out.r = in.r;\n"
                                   "    }\n"
                                   "};\n";
        return LiveWorkspace::buildSound (root.path(), { "Throwing", "vemra", source, {} });
    }();
    return target;
}
/** A sound that plays its input until its one control goes below a half: then it writes
    through a null pointer. */
inline const fs::path& faultingTarget()
{
    static TestSupport::TemporaryFolder root ("live-faulting");
    static const fs::path target = [] {
        const std::string source = "#include <vemra.h>\n"
                                   "using namespace vemra::basic;\n"
                                   "static int* volatile nowhere = nullptr;\n"
                                   "struct Faulting : stereo::Sound\n"
                                   "{\n"
                                   "    Faulting() { controls = { Dial (\"Level\", 0, 1, 1) }; }\n"
                                   "    void process() override\n"
                                   "    {\n"
                                   "        if (controls[0] < 0.5)\n"
                                   "            *nowhere = 1;\n"
                                   "        out.l = in.l;\n"
                                   "        out.r = in.r;\n"
                                   "    }\n"
                                   "};\n";
        return LiveWorkspace::buildSound (root.path(), { "Faulting", "vemra", source, {} });
    }();
    return target;
}
/** A sound that never returns from its processing: a worker that calls it stays there, with
    the block it took, until its process is killed. */
inline const fs::path& hangingTarget()
{
    static TestSupport::TemporaryFolder root ("live-hanging");
    static const fs::path target = [] {
        const std::string source = "#include <vemra.h>\n"
                                   "using namespace vemra::basic;\n"
                                   "static volatile int forever = 1;\n"
                                   "struct Hanging : stereo::Sound\n"
                                   "{\n"
                                   "    Hanging() { controls = { Dial (\"Level\", 0, 1, 1) }; }\n"
                                   "    void process() override\n"
                                   "    {\n"
                                   "        while (forever != 0)\n"
                                   "        {\n"
                                   "        }\n"
                                   "    }\n"
                                   "};\n";
        return LiveWorkspace::buildSound (root.path(), { "Hanging", "vemra", source, {} });
    }();
    return target;
}
/** A sound whose output is its controls: left the control Level, right the control Drive,
    which the game drives (an input); Tone, Width and Span only hold values. Two presets. */
inline std::string knobsSource (const std::string& controls, const std::string& presets, int level, int drive)
{
    return "#include <vemra.h>\n"
           "using namespace vemra::basic;\n"
           "struct Knobs : stereo::Sound\n"
           "{\n"
           "    Knobs()\n"
           "    {\n"
           "        controls = { "
        + controls
        + " };\n"
          "        controls.markInput ("
        + std::to_string (drive)
        + ");\n"
          "        presets = { "
        + presets
        + " };\n"
          "    }\n"
          "    void process() override\n"
          "    {\n"
          "        out.l = static_cast<float> (controls["
        + std::to_string (level)
        + "]);\n"
          "        out.r = static_cast<float> (controls["
        + std::to_string (drive)
        + "]);\n"
          "    }\n"
          "};\n";
}

inline const fs::path& knobsTarget()
{
    static TestSupport::TemporaryFolder root ("live-knobs");
    static const fs::path target = [] {
        const auto source = knobsSource (
            R"(Dial ("Level", 0, 1, 0.5f), Dial ("Drive", 0, 1, 0.25f), Dial ("Tone", 0, 1, 0.75f), )"
            R"(Dial ("Width", 0, 1, 0.4f), Dial ("Span", 0, 1, 0.6f))",
            R"({ "Soft", { 0.1f, 0, 0.2f, 0.3f, 0.35f } }, { "Loud", { 0.9f, 0, 0.8f, 0.7f, 0.45f } })", 0, 1);
        return LiveWorkspace::buildSound (root.path(), { "Knobs", "vemra", source, {} });
    }();
    return target;
}
} // namespace LiveTargets

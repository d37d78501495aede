// The fixture sounds the editor tests play, each built by clang++-14 once per program.
#pragma once

#include <filesystem>

/** The library built from a fixture source (its path below the source tree's tests/, such as
    "editor/fixtures/EchoEffect.cpp"), named after the source: the first call builds it into
    a temporary folder that lives as long as the program, later calls return the same file. */
std::filesystem::path fixtureSound (const std::filesystem::path& source);

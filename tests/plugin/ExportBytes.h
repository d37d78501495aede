// The bytes an export is made of, as the plug-in tests lay them end to end: whole files and
// the identity record that closes an export.
#pragma once

#include "PluginIdentity.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ExportBytes
{
inline std::string readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

inline std::string recordBytes (const VemraPluginIdentity::Footer& record)
{
    return { reinterpret_cast<const char*> (&record), sizeof (record) };
}
} // namespace ExportBytes

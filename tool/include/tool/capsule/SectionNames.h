// The names under which a mini-plugin carries its source capsule and a live proxy its
// marker: the section in ELF and PE files, the section inside the "__VEMRA" segment in
// Mach-O files, and the symbol that the link keeps alive.
#pragma once

#include <string_view>

namespace Tarpo
{
constexpr std::string_view sourceSectionName = ".vsrc";
constexpr std::string_view markerSectionName = ".vmark";

constexpr std::string_view machOSegmentName = "__VEMRA";
constexpr std::string_view machOSourceSectionName = "__source";
constexpr std::string_view machOMarkerSectionName = "__marker";

constexpr std::string_view sourceSymbolName = "vemra_source_bundle";
constexpr std::string_view markerSymbolName = "vemra_tarpo_marker";
} // namespace Tarpo

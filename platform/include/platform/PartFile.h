// The name a file's new bytes are written under before they are renamed over it. The
// data folder is written this way by one process while builds in others read it, so a
// walk of a shared folder can meet such a file, and the next moment it is gone: walks
// that carry a folder's files leave these out.
#pragma once

#include <string_view>

namespace Platform
{
/** Appended to a file's name to make the name its new bytes are written under. */
constexpr char partFileSuffix[] = ".vemra-part";

/** True when the file name (without folder) is one that partFileSuffix makes. */
constexpr bool isPartFileName (std::string_view fileName) noexcept { return fileName.ends_with (partFileSuffix); }
} // namespace Platform

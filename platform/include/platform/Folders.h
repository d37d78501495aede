// Creating folders safely: private per-user folders, and folder trees that other processes
// may be creating at the same moment.
#pragma once

#include "platform/Result.h"

#include <filesystem>
#include <string>

namespace Platform
{
/** The user's projects folder in the documents folder: the toolchain keeps the projects
    there and the engine loads mini-plugins from its build folder, so both name it here. */
inline constexpr const char* projectsFolderName = "Vemra Projects";

/** Makes sure the folder exists as a directory owned by this user with mode 0700: creates
    it when missing and tightens it when it is ours but more open. Fails saying why when the
    path is a link, not a folder, or belongs to someone else. */
Result<void> makePrivateFolder (const std::filesystem::path& folder);

/** Creates the folder and its parents. Succeeds when the folder exists afterwards, also
    when another process created part of the tree meanwhile; otherwise fails naming it. */
Result<void> createFolders (const std::filesystem::path& folder);
} // namespace Platform

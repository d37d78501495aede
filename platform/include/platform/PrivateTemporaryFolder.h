// The per-user private folder for temporary files: readable and writable by the user
// alone, so that nobody else can read, replace or plant files the plug-ins create there.
#pragma once

#include "platform/Result.h"

#include <string>

namespace Platform
{
/** Returns the folder ($TMPDIR, or /tmp, then "vemra-" and the user id), creating it with
    mode 0700 when it is missing and tightening it to 0700 when it is ours but more open.
    Fails saying why when the path exists as anything but a directory that this user owns. */
Result<std::string> privateTemporaryFolder();
} // namespace Platform

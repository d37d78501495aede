// Random parts of file and object names (staged files, build outputs, capsule workspaces)
// drawn from the kernel's random source, so that processes started in the same instant, in
// the plug-in and in the build tool alike, never pick the same name.
#pragma once

#include "platform/Result.h"

#include <string>

namespace Platform
{
/** numDigits (at least 1) random lower-case hexadecimal digits; fails only when the
    kernel's random source does. */
Result<std::string> randomHexDigits (int numDigits);
} // namespace Platform

// Cuts a stream of bytes into lines as they arrive: a line ends at LF, and a CR before the
// LF is dropped, so CR LF and LF lines read alike. Whatever follows the last LF waits for
// the next bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Toolchain
{
class InputLines
{
public:
    /** Adds bytes and returns the lines they complete, without their terminators. */
    std::vector<std::string> append (std::string_view bytes);

    /** The unterminated rest, at the end of the input (empty when none). */
    std::string takeRest();

private:
    std::string pending;
};
} // namespace Toolchain

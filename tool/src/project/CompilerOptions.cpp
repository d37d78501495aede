// Option and name rules.
#include "tool/project/CompilerOptions.h"

#include <algorithm>
#include <array>

namespace Tarpo
{
namespace
{
bool isLetter (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// A macro definition's name is an identifier; its value (after "=") may be any text: it
// is one argument, never split.
bool isMacroDefinition (std::string_view option)
{
    const auto body = option.substr (2);
    return isIdentifierName (body.substr (0, body.find ('=')));
}

// -Wl,... and its kin pass arbitrary text on to other tools, so only warning names made of
// letters, digits, "-", "_", "=" and "#" count.
bool isWarningOption (std::string_view option)
{
    const auto body = option.substr (2);

    if (body.empty() || ! isLetter (body.front()))
        return false;

    return std::all_of (body.begin(), body.end(), [] (char c) {
        return isLetter (c) || isDigit (c) || c == '-' || c == '_' || c == '=' || c == '#';
    });
}
} // namespace

bool isProjectCompilerOption (std::string_view option)
{
    static constexpr std::array<std::string_view, 8> exactOptions {
        "-ffast-math",        "-fno-fast-math",   "-ffinite-math-only", "-fno-finite-math-only",
        "-ffp-contract=fast", "-ffp-contract=on", "-ffp-contract=off",  "-ffp-contract=fast-honor-pragmas"
    };

    if (std::find (exactOptions.begin(), exactOptions.end(), option) != exactOptions.end())
        return true;

    if (option.starts_with ("-D"))
        return isMacroDefinition (option);

    if (option.starts_with ("-U"))
        return isIdentifierName (option.substr (2));

    return option.starts_with ("-W") && isWarningOption (option);
}

bool isIdentifierName (std::string_view name)
{
    if (name.empty() || name.size() > 128 || isDigit (name.front()))
        return false;

    return std::all_of (name.begin(), name.end(), [] (char c) { return isLetter (c) || isDigit (c) || c == '_'; });
}
bool isOptimisationFlag (std::string_view option)
{
    return std::find (optimisationFlags.begin(), optimisationFlags.end(), option) != optimisationFlags.end();
}
} // namespace Tarpo

/*
 * Claims a new file name in a series, creating an empty file at the first name not yet taken and
 * returning its path, after at most 10000 tries.
 */
#include "platform/NumberedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Platform
{
namespace
{
constexpr int numbersTried = 10000;

std::string numberedName (const std::string& stem, int number, const std::string& extension)
{
    // Number 1 has no suffix: stem "take" with ".wav" gives "take.wav", then "take (2).wav", "take
    // (3).wav".
    return number == 1 ? stem + extension : stem + " (" + std::to_string (number) + ")" + extension;
}
} // namespace

Result<std::string> createNumberedFile (const std::string& folder, const std::string& stem,
                                        const std::string& extension)
{
    for (int number = 1; number <= numbersTried; ++number)
    {
        const auto path = folder + "/" + numberedName (stem, number, extension);

        // A link standing at the name is a name taken, not a way to a file elsewhere.
        const int descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0)
        {
            ::close (descriptor);
            return path;
        }

        // Any error but an existing name ends the search at once, carrying that errno.
        if (errno != EEXIST)
            return Failure { "Could not create " + path + ": " + std::strerror (errno), errno };
    }

    return Failure { "Could not create a new " + stem + extension + " in " + folder + ": the first "
                     + std::to_string (numbersTried) + " names of its series are taken" };
}
} // namespace Platform

// A new file under the first free name of a numbered series, "Name.ext", "Name (2).ext",
// "Name (3).ext" and on: each name is claimed by creating the file (O_EXCL), so two processes
// or threads asking at once never get the same file, and no file that exists is touched.
#pragma once

#include "platform/Result.h"

#include <string>

namespace Platform
{
/** Creates the first name of the series in folder that no file has (stem, then a blank and
    a number in brackets counting from 2, then extension with its dot) as an empty file
    readable and writable by the user alone, and returns its path. Fails naming the path
    and why when a file cannot be created for any other reason than its name being taken,
    or when the first 10,000 names are all taken. */
Result<std::string> createNumberedFile (const std::string& folder, const std::string& stem,
                                        const std::string& extension);
} // namespace Platform

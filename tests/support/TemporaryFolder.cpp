/*
 * Creates a folder with a unique name from a prefix under the system's temporary directory, writes
 * files below it on request, and removes the whole tree when the object is destroyed.
 */
#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace TestSupport
{
TemporaryFolder::TemporaryFolder (const std::string& prefix)
{
    auto pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // of the pattern.
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back (0);

    if (::mkdtemp (buffer.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder from " + pattern);

    root = buffer.data();
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; whatever cannot be removed is
    // left behind without notice.
    std::filesystem::remove_all (root, ignored);
}

std::filesystem::path TemporaryFolder::write (const std::string& relativePath, const std::string& text) const
{
    auto file = root / relativePath;
    std::filesystem::create_directories (file.parent_path());
    std::ofstream out (file, std::ios::binary);
    out << text;
    // Checked after the write, so a file that failed to open also ends up here.
    if (! out)
        throw std::runtime_error ("cannot write " + file.string());
    return file;
}
} // namespace TestSupport

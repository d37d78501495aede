// A private folder under the system's temporary area that is removed with everything in
// it when the object goes out of scope.
#pragma once

#include <filesystem>
#include <string>

namespace TestSupport
{
class TemporaryFolder
{
public:
    /** Creates a fresh folder (mode 0700) whose name starts with the given prefix. */
    explicit TemporaryFolder (const std::string& prefix = "vemra-test");
    ~TemporaryFolder();

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return root; }

    /** Writes text to a file below the folder, creating the folders on the way. */
    std::filesystem::path write (const std::string& relativePath, const std::string& text) const;

private:
    std::filesystem::path root;
};
} // namespace TestSupport

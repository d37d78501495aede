// A temporary folder that TMPDIR names while the object lives, so that what the code under
// test keeps in the per-user temporary folder is the test's own: test programs that run in
// parallel then never meet in the shared one.
#pragma once

#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace TestSupport
{
class TemporaryArea
{
public:
    explicit TemporaryArea (const std::string& prefix = "vemra-area") : folder (prefix)
    {
        if (const char* value = std::getenv ("TMPDIR"))
            saved = value;
        ::setenv ("TMPDIR", folder.path().c_str(), 1);
    }

    ~TemporaryArea()
    {
        if (saved)
            ::setenv ("TMPDIR", saved->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    TemporaryArea (const TemporaryArea&) = delete;
    TemporaryArea& operator= (const TemporaryArea&) = delete;

    const TemporaryFolder folder;

private:
    std::optional<std::string> saved;
};
} // namespace TestSupport

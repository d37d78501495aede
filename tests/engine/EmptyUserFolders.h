// Points the user's home, data, documents and config folders at an empty temporary folder
// for the life of a test, so no mini-plugin or setting of the machine's user is found.
#pragma once

#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class EmptyUserFolders
{
public:
    EmptyUserFolders()
    {
        for (auto* name : { "HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME" })
        {
            auto* value = std::getenv (name);
            saved.push_back ({ name, value != nullptr ? std::optional<std::string> (value) : std::nullopt });
            ::setenv (name, folder.path().c_str(), 1);
        }
    }

    ~EmptyUserFolders()
    {
        for (auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

    /** The temporary folder that stands for the home folder. */
    const std::filesystem::path& home() const { return folder.path(); }

private:
    TestSupport::TemporaryFolder folder { "vemra-plugin-home" };
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

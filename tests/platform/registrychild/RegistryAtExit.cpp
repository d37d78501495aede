// A program whose static object, made before the module registry is first used, still asks
// the registry in its destructor, as a processor that outlives the registry's file does
// when a host ends. Prints the path the registry still names, then exits.
#include "platform/ModuleRegistry.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
struct LateUser
{
    ~LateUser()
    {
        std::string path;
        int descriptor = -1;
        const bool found = Platform::ModuleRegistry::find ("copy", path, descriptor);
        if (descriptor >= 0)
            ::close (descriptor);
        Platform::ModuleRegistry::remove ("copy");

        const auto answer = found ? "found " + path + "\n" : std::string ("missing\n");
        if (::write (STDOUT_FILENO, answer.data(), answer.size()) < 0)
            ::_exit (3);
    }
};
} // namespace

int main()
{
    static LateUser user;

    const int descriptor = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    Platform::ModuleRegistry::add ("copy", "/the/original/Sound.so", descriptor);
    return 0;
}

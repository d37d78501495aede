// The library probe: a tiny program that opens one shared object, so that whatever its
// static constructors do (fault, trap, throw, exit) happens in this short-lived process
// and not in the host that wants to load it. The library comes as descriptor 3; the answer
// goes to descriptor 4: 'L' when the loader returned it, 'F' when the loader refused it.
// No answer means the library ended the process while it was being loaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

int main()
{
    constexpr int library = 3, answer = 4;

    // Nothing the library starts may hold the answer open after we are gone.
    ::fcntl (library, F_SETFD, FD_CLOEXEC);
    ::fcntl (answer, F_SETFD, FD_CLOEXEC);

    const bool loaded = ::dlopen ("/proc/self/fd/3", RTLD_NOW | RTLD_LOCAL) != nullptr;
    const char reply = loaded ? 'L' : 'F';
    [[maybe_unused]] const auto written = ::write (answer, &reply, 1);

    // Without unloading it or running any exit handler: only loading is being tried.
    ::_exit (0);
}

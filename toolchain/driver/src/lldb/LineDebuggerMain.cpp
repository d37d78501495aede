// vemra-lldb: the driver's "-lldb" mode execs this program beside it as
//     vemra-lldb <program> -- <program's arguments>
// where the program is the driver again and its arguments "-host <mini-plugin> <block>
// <rate>" (see DebugHarness.h). It runs LineDebugger over standard input and output.
#include "LineDebugger.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#if defined(__SANITIZE_THREAD__)
 #define VEMRA_LINE_DEBUGGER_TSAN 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define VEMRA_LINE_DEBUGGER_TSAN 1
 #endif
#endif

#if defined(__SANITIZE_ADDRESS__)
 #define VEMRA_LINE_DEBUGGER_ASAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VEMRA_LINE_DEBUGGER_ASAN 1
 #endif
#endif

#ifdef VEMRA_LINE_DEBUGGER_TSAN
// In a ThreadSanitizer build this program runs Debian's liblldb, which is not built with it
// and holds more locks at once than the lock-order checker can follow (it stops with a
// failed check), and leaves threads of its own running when it is terminated; our own code
// here takes no lock and starts no thread.
extern "C" const char* __tsan_default_options() { return "detect_deadlocks=0 report_thread_leaks=0"; }

// Nor are its threads' synchronisations seen, only the memory they free through the
// sanitizer's allocator: a report with liblldb's or its Python's frames in it is about
// their code, never ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:liblldb-14.so\nrace:libpython3.11.so\nsignal:liblldb-14.so\n";
}
#endif

#ifdef VEMRA_LINE_DEBUGGER_ASAN
// In an AddressSanitizer build the leak checker runs when this program ends, and liblldb's
// embedded Python interpreter does not free what it holds when lldb is terminated: whether
// it shows depends on how far the interpreter had got. What the system's libraries keep is
// not ours to find; a leak of our own code's is still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpython3.11.so\nleak:liblldb-14.so\nleak:libLLVM-14.so\n";
}
#endif

namespace
{
constexpr const char* debugServer = "/usr/lib/llvm-14/bin/lldb-server";
constexpr const char* lldbPython = "/usr/lib/llvm-14/lib/python3.11/dist-packages";
// lldb's module imports six from Debian's own folder, which an embedded interpreter does
// not always search (another python3 first on PATH moves its prefix).
constexpr const char* debianPython = "/usr/lib/python3/dist-packages";

bool exists (const char* path)
{
    struct stat info
    {};
    return ::stat (path, &info) == 0;
}

// liblldb finds neither of these by itself in Debian's layout: without the server it
// cannot launch anything ("unable to locate lldb-server"), and without its Python module
// it prints a traceback when it starts.
void prepareEnvironment()
{
    if (std::getenv ("LLDB_DEBUGSERVER_PATH") == nullptr && exists (debugServer))
        ::setenv ("LLDB_DEBUGSERVER_PATH", debugServer, 1);

    if (exists (lldbPython))
    {
        const char* current = std::getenv ("PYTHONPATH");
        std::string path = lldbPython;
        if (exists (debianPython))
            path += std::string (":") + debianPython;
        if (current != nullptr && *current != 0)
            path += std::string (":") + current;
        ::setenv ("PYTHONPATH", path.c_str(), 1);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4 || std::string (argv[2]) != "--")
    {
        std::fprintf (stderr, "usage: vemra-lldb <program> -- <arguments>\n");
        return 1;
    }

    prepareEnvironment();

    std::vector<std::string> arguments (argv + 3, argv + argc);

    // The harness's arguments name the block it serves: "-host <file> <block> <rate>".
    std::string blockName;
    if (arguments.size() >= 3 && arguments[0] == "-host")
        blockName = arguments[2];

    lldb::SBDebugger::Initialize();
    int result = 0;
    {
        Toolchain::LineDebugger debugger (argv[1], std::move (arguments), blockName);
        result = debugger.run();
    }
    lldb::SBDebugger::Terminate();
    return result;
}

// The help browser program as a child process: carried embedded, started from an anonymous
// file in a process group of its own (so that ending the group ends WebKit's processes
// too), spoken to in lines on its standard input and heard in lines on its standard output
// without waiting for it; only stopping it waits, up to a second, for the group to end.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace Code
{
class HelpBrowserProcess
{
public:
    HelpBrowserProcess() = default;
    /** Ends the program and everything it started. */
    ~HelpBrowserProcess();

    HelpBrowserProcess (const HelpBrowserProcess&) = delete;
    HelpBrowserProcess& operator= (const HelpBrowserProcess&) = delete;

    /** Starts the program with its browser data below dataFolder; false with the reason in
        `error` when it cannot be started. */
    bool start (const std::string& dataFolder, std::string& error);

    /** True while the program runs; collects it once it has ended. */
    bool isRunning();

    /** Writes one line; a program that no longer reads is taken as ended. */
    void send (const std::string& line);

    /** The whole lines that arrived since the last call, without waiting. */
    std::vector<std::string> readLines();

    /** Ends the program's group: asked first, then killed, and collected. */
    void stop();

    pid_t getProcessId() const noexcept { return child; }

private:
    pid_t child = -1;
    int input = -1, output = -1;
    std::string partial;
};
} // namespace Code

// A small program for the child-process tests: each mode does one thing a tool might do
// (print, flood its output, read its input, change nothing but exit or die by a signal,
// start a child of its own), writing with plain write() so the order of bytes is known.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
void writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n <= 0)
            std::exit (90);

        data += n;
        size -= (size_t) n;
    }
}

void writeText (int fd, const std::string& text) { writeAll (fd, text.data(), text.size()); }

// Writes count bytes to standard output and count bytes to standard error, alternating in
// chunks, each stream carrying its own letter so the test can tell them apart.
void flood (size_t count)
{
    std::string outChunk (4096, 'o'), errChunk (4096, 'e');
    for (size_t done = 0; done < count; done += outChunk.size())
    {
        const auto size = std::min (outChunk.size(), count - done);
        writeAll (1, outChunk.data(), size);
        writeAll (2, errChunk.data(), size);
    }
}

[[noreturn]] void sleepForever()
{
    for (;;)
        ::pause();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return 99;

    const std::string mode = argv[1];
    const char* value = argc > 2 ? argv[2] : "";

    if (mode == "args")
    {
        for (int i = 2; i < argc; ++i)
            writeText (1, std::string (argv[i]) + "\n");
        return 0;
    }

    if (mode == "interleave")
    {
        writeText (1, "out1\n");
        writeText (2, "err1\n");
        writeText (1, "out2\n");
        writeText (2, "err2\n");
        return 0;
    }

    if (mode == "flood")
    {
        flood (std::strtoul (value, nullptr, 10));
        return 0;
    }

    if (mode == "pwd")
    {
        char folder[4096];
        if (::getcwd (folder, sizeof (folder)) == nullptr)
            return 91;
        writeText (1, folder);
        return 0;
    }

    if (mode == "exit")
        return std::atoi (value);

    if (mode == "signal")
    {
        ::raise (std::atoi (value));
        return 92;
    }

    if (mode == "print-and-wait")
    {
        writeText (1, value);
        sleepForever();
    }

    if (mode == "wait")
        sleepForever();

    if (mode == "echo-line")
    {
        std::string line;
        char c;
        while (::read (0, &c, 1) == 1 && c != '\n')
            line += c;
        writeText (1, "got " + line + "\n");
        return 0;
    }

    return 98;
}

#include "editor/analysis/WindowLog.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ui
{
namespace
{
void add (std::string& text, std::int64_t value)
{
    char digits[24];
    text.append (digits, std::to_chars (digits, digits + sizeof digits, value).ptr);
}

void addCorners (std::string& text, const char* name, juce::Rectangle<int> r)
{
    text += name;
    text += "=(";
    add (text, r.getX());
    text += ',';
    add (text, r.getY());
    text += ")-(";
    add (text, r.getRight());
    text += ',';
    add (text, r.getBottom());
    text += ')';
}

/** Opens the log for appending without following a link; -1 when it is not a regular file
    of ours. */
int openForAppending (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return -1;

    struct stat s
    {};
    if (::fstat (fd, &s) != 0 || ! S_ISREG (s.st_mode) || s.st_uid != ::geteuid())
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace

juce::File WindowLog::fileIn (const juce::File& folder)
{
    const auto program = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();
    return folder.getChildFile ((program.isEmpty() ? juce::String ("host") : program) + ".window.log");
}

std::string WindowLog::format (const Entry& e)
{
    std::string text;
    text.reserve (256);
    add (text, (std::int64_t) e.milliseconds);
    text += " pid=";
    add (text, e.pid);
    char hex[24];
    text += " window=0x";
    text.append (hex, std::to_chars (hex, hex + sizeof hex, (unsigned long long) e.window, 16).ptr);
    text += ' ';
    text += e.event;
    text += ' ';
    addCorners (text, "rect", e.rect);
    text += " client=";
    add (text, e.clientWidth);
    text += 'x';
    add (text, e.clientHeight);
    text += ' ';
    addCorners (text, "display", e.display);
    text += " dpi=";
    char dpi[32];
    text.append (dpi, std::to_chars (dpi, dpi + sizeof dpi, e.dpi, std::chars_format::fixed, 1).ptr);
    text += e.mapped ? " mapped=1" : " mapped=0";
    text += e.iconic ? " iconic=1" : " iconic=0";
    text += e.pending ? " pending=1 " : " pending=0 ";
    addCorners (text, "paint", e.painted);
    text += '\n';
    return text;
}

bool WindowLog::append (const juce::File& file, const std::string& line)
{
    if (line.empty() || line.size() > 767 || file == juce::File())
        return false;

    const auto path = file.getFullPathName().toStdString();
    int fd = openForAppending (path);
    if (fd < 0)
        return false;

    struct stat s
    {};
    if (::fstat (fd, &s) == 0 && s.st_size >= rotateAt)
    {
        // One older file is kept; the rename replaces the file itself, never a link's target.
        // Hosts logging here at once set the full file aside one at a time, and only while
        // the name still holds it: a second rename would put a fresh file over the older one.
        ::flock (fd, LOCK_EX);
        struct stat named
        {};
        const bool stillNamed = ::lstat (path.c_str(), &named) == 0 && named.st_ino == s.st_ino
            && named.st_dev == s.st_dev;
        const auto older = path + ".1";
        const bool setAside = ! stillNamed || ::rename (path.c_str(), older.c_str()) == 0;
        ::close (fd);
        if (! setAside)
            return false;
        fd = openForAppending (path);
        if (fd < 0)
            return false;
    }

    ssize_t written;
    do
        written = ::write (fd, line.data(), line.size());
    while (written < 0 && errno == EINTR);
    ::close (fd);
    return written == (ssize_t) line.size();
}
} // namespace Ui

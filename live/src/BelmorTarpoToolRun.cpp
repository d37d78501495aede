// One run of the build tool: its progress lines feed the progress value and text, every other
// line is its error text.
#include "live/BelmorTarpo.h"
#include "records/Utf8Stream.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr const char progressPrefix[] = "TARPO_PROGRESS ";
constexpr size_t progressPrefixLength = sizeof (progressPrefix) - 1;

int countCodePoints (const char* begin, const char* end)
{
    // Continuation bytes (10xxxxxx) are part of the code point before them.
    return (int) std::count_if (begin, end, [] (char c) { return ((unsigned char) c & 0xc0) != 0x80; });
}
} // namespace

bool BelmorTarpo::runLinkTool (const juce::String& verb, const juce::StringArray& arguments)
{
    const auto refusedWhileShuttingDown = [&] { return shuttingDown.load() && verb != "restore"; };
    if (refusedWhileShuttingDown())
        return false;

    std::vector<std::string> command { toolPath.getFullPathName().toStdString(), verb.toStdString() };
    if (arguments.isEmpty())
        command.push_back (workspace.getFullPathName().toStdString());
    for (const auto& argument : arguments)
        command.push_back (argument.toStdString());

    Platform::ChildProcess* child = nullptr;
    {
        const std::lock_guard<std::mutex> lock (toolRunLock);
        // Checked again under the lock: a teardown that set the flag and killed the last
        // child meanwhile must not find a new one started after it looked.
        if (refusedWhileShuttingDown())
            return false;

        toolProcess = std::make_unique<Platform::ChildProcess>();
        toolVerb = verb;
        if (toolPath == juce::File()
            || ! toolProcess->startArguments (command,
                                              Platform::ChildProcess::wantStdOut | Platform::ChildProcess::wantStdErr))
        {
            reportFailure (launchFailedText);
            return false;
        }
        child = toolProcess.get();
    }

    // Only this thread replaces toolProcess, so the child stays valid while it is read here;
    // the teardown may kill it meanwhile, which the child facility allows from another thread.
    std::string pending;
    std::string errorText;
    int errorLength = 0;
    char chunk[4096];

    const auto handleCompleteLines = [&] {
        size_t start = 0;
        for (auto newline = pending.find ('\n'); newline != std::string::npos; newline = pending.find ('\n', start))
        {
            handleToolLine (pending.data() + start, pending.data() + newline, errorText, errorLength);
            start = newline + 1;
        }
        pending.erase (0, start);
    };

    while (child->isRunning())
    {
        for (int n; (n = child->readProcessOutput (chunk, (int) sizeof (chunk), true)) > 0;)
            pending.append (chunk, (size_t) n);

        handleCompleteLines();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // To the end of the output: one more read would cut a long compiler error in the middle.
    for (int n; (n = child->readProcessOutput (chunk, (int) sizeof (chunk))) > 0;)
    {
        pending.append (chunk, (size_t) n);
        handleCompleteLines();
    }
    if (! pending.empty())
        handleToolLine (pending.data(), pending.data() + pending.size(), errorText, errorLength);

    child->waitForProcessToFinish (-1);

    if (refusedWhileShuttingDown())
        return false;

    // A killed run reads 128 + the signal: a failure like any other exit code but 0.
    if (child->getExitCode() != 0)
    {
        reportFailure (MiniPlugin::Utf8Stream::decode (errorText));
        return false;
    }
    return true;
}

void BelmorTarpo::handleToolLine (const char* begin, const char* end, std::string& errorText, int& errorLength)
{
    while (end > begin && std::isspace ((unsigned char) end[-1]))
        --end;

    const auto length = (size_t) (end - begin);
    if (length >= progressPrefixLength && std::equal (progressPrefix, progressPrefix + progressPrefixLength, begin))
    {
        takeProgress (std::string (begin + progressPrefixLength, end));
        return;
    }

    if (errorLength < errorTextCap)
    {
        errorText.append (begin, length).push_back ('\n');
        errorLength += countCodePoints (begin, end) + 1;
    }
}

void BelmorTarpo::takeProgress (const std::string& rest)
{
    // "<thousandths> <text>"; a line without the value before a blank is not one.
    const auto blank = rest.find (' ');
    if (blank == std::string::npos || blank == 0)
        return;

    const auto value = std::clamp ((double) std::strtoll (rest.c_str(), nullptr, 10) / 1000.0, 0.0, 1.0);
    for (auto current = progress.load(); value > current && ! progress.compare_exchange_weak (current, value);)
    {}

    const auto text = MiniPlugin::Utf8Stream::decode (std::string_view (rest).substr (blank + 1));
    const std::lock_guard<std::mutex> lock (messagesLock);
    progressText = text;
}

// Runs of the build tool, with small scripts standing in for it: the progress protocol, the
// error text a failing run leaves, killed runs and a tool that cannot be started.
#include "live/BelmorTarpo.h"
#include "support/Eventually.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/types.h>
#include <thread>

namespace fs = std::filesystem;

namespace
{
std::string str (const juce::String& s) { return s.toStdString(); }

// A tool that is the given shell script (its first argument is the verb).
struct ScriptTool
{
    // Writes the body behind a shell line and makes it executable, since the session starts the
    // script as a program; the workspace folder set here is what the tool receives when a run
    // passes no arguments.
    explicit ScriptTool (const std::string& body)
    {
        const auto script = folder.write ("tool.sh", "#!/bin/sh\n" + body);
        fs::permissions (script, fs::perms (0755));
        session = std::make_unique<BelmorTarpo> (juce::File (juce::String (script.string())));
        session->setWorkspace (juce::File (juce::String ((folder.path() / "workspace").string())));
    }

    // Declared before the session, so it is built first and destroyed last: the session is gone
    // before the folder and its script are deleted.
    TestSupport::TemporaryFolder folder;
    std::unique_ptr<BelmorTarpo> session;
};
} // namespace

TEST (LiveToolRun, ProgressLinesMoveTheProgressOnlyForwardAndReplaceItsText)
{
    // Each run prints its argument as it is; the progress is the operation's, kept between runs.
    ScriptTool tool ("printf '%s' \"$2\"\n");
    auto& session = *tool.session;
    EXPECT_EQ (str (session.getProgressText()), "Preparing live sound...");
    session.setOperationTitle ("Preparing live sound");
    EXPECT_EQ (str (session.getProgressText()), "Preparing live sound...");

    struct Case
    {
        const char* line;
        double progress;
        const char* text;
    };
    // Progress is in thousandths: 500 gives 0.5; 300 would go back, so the progress stays 0.5
    // while the text is still replaced; 1500 is held at 1.0.
    const Case cases[] = {
        { "TARPO_PROGRESS 500 Building\n", 0.5, "Preparing live sound: Building" },
        { "TARPO_PROGRESS 300 Linking\n", 0.5, "Preparing live sound: Linking" },
        { "TARPO_PROGRESS 1500 Probing the sound\n", 1.0, "Preparing live sound: Probing the sound" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        EXPECT_TRUE (session.runLinkTool ("prepare", { c.line }));
        EXPECT_EQ (session.getProgress(), c.progress);
        EXPECT_EQ (str (session.getProgressText()), c.text);
    }

    // A new session, so its progress starts again from zero and these cases are independent of the
    // earlier ones.
    ScriptTool fresh ("printf '%s' \"$2\"\n");
    auto& second = *fresh.session;
    second.setOperationTitle ("Rebuilding live sound");
    // The carriage return is dropped from the text. A negative value leaves the progress where it
    // is but still replaces the text. A line with no text after the number is ignored whole. A
    // final line with no newline is still read.
    const Case fromStart[] = {
        { "TARPO_PROGRESS 250 Compiling\r\n", 0.25, "Rebuilding live sound: Compiling" },
        { "TARPO_PROGRESS -5 Going back\n", 0.25, "Rebuilding live sound: Going back" },
        { "TARPO_PROGRESS 900\n", 0.25, "Rebuilding live sound: Going back" },              // no blank
        { "TARPO_PROGRESS  900 Blank first\n", 0.25, "Rebuilding live sound: Going back" }, // blank at 0
        { "TARPO_PROGRESS 750 Ünïcode text, no newline", 0.75, "Rebuilding live sound: Ünïcode text, no newline" },
    };
    for (const auto& c : fromStart)
    {
        SCOPED_TRACE (c.line);
        // A juce::String built from a plain char pointer expects ASCII, so the UTF-8 case is
        // decoded explicitly.
        EXPECT_TRUE (second.runLinkTool ("rebuild", { juce::String (juce::CharPointer_UTF8 (c.line)) }));
        EXPECT_EQ (second.getProgress(), c.progress);
        EXPECT_EQ (str (second.getProgressText()), c.text);
    }
    EXPECT_FALSE (second.hasFailed());
    EXPECT_TRUE (second.getStatusText().isEmpty()) << "progress lines are no error text";
}

TEST (LiveToolRun, AFailingRunLeavesExactlyItsErrorLinesAndASucceedingOneNothing)
{
    // Error lines go to stdout and stderr, and a progress line sits between them. The expected
    // text holds both error lines with trailing blanks and the carriage return trimmed, and leaves
    // out the progress line; the restore verb exits 0, so its output is not kept.
    ScriptTool tool ("echo 'error: first line'\n"
                     "echo 'TARPO_PROGRESS 100 Step'\n"
                     "printf 'error: second line  \\r\\n' >&2\n"
                     "[ \"$1\" = restore ] && exit 0\n"
                     "exit 1\n");
    auto& session = *tool.session;

    EXPECT_TRUE (session.runLinkTool ("restore"));
    EXPECT_FALSE (session.hasFailed());
    EXPECT_TRUE (session.getStatusText().isEmpty());

    EXPECT_FALSE (session.runLinkTool ("install"));
    EXPECT_TRUE (session.hasFailed());
    EXPECT_EQ (str (session.getStatusText()), "error: first line\nerror: second line\n");
}

TEST (LiveToolRun, TheArgumentsFollowTheVerbAndNoneMeansTheWorkspace)
{
    // Each argument is echoed in angle brackets and the exit code is nonzero, so the argument list
    // comes back as the status text; an empty argument shows as "<>".
    ScriptTool tool ("printf '<%s>\\n' \"$@\"\nexit 3\n");
    auto& session = *tool.session;

    EXPECT_FALSE (session.runLinkTool ("install"));
    EXPECT_EQ (str (session.getStatusText()), "<install>\n<" + str (session.getWorkspace().getFullPathName()) + ">\n");

    EXPECT_FALSE (session.runLinkTool ("restore", { "/a journal.json", "" }));
    EXPECT_EQ (str (session.getStatusText()), "<restore>\n</a journal.json>\n<>\n");
}

TEST (LiveToolRun, ALongErrorTextIsKeptWholeUpToTheCapAndCutAfterIt)
{
    ScriptTool tool ("cat \"$2\"\nexit 1\n");
    auto& session = *tool.session;

    // Lines of 64 characters, the last without its newline: the tool ends at once, so most
    // of the text is read after it has ended.
    const auto textOf = [] (size_t bytes) {
        // Each line is 64 bytes: its number padded with 'e' to 63 characters, then a newline. The
        // loop stops once at least the requested size is reached. For 1 << 20 that is 16384 lines,
        // exactly 1048576 bytes, and 1048575 after the last newline is popped.
        std::string text;
        for (size_t line = 0; text.size() < bytes; ++line)
        {
            auto number = std::to_string (line);
            text += number + std::string (63 - number.size(), 'e') + "\n";
        }
        text.pop_back();
        return text;
    };

    const auto mebibyte = textOf (1 << 20);
    const auto whole = tool.folder.write ("one.txt", mebibyte);
    EXPECT_FALSE (session.runLinkTool ("rebuild", { whole.string() }));
    EXPECT_TRUE (session.getStatusText().toStdString() == mebibyte + "\n") << "1 MiB comes back whole";

    const auto three = textOf (3 << 20);
    const auto cut = tool.folder.write ("three.txt", three);
    EXPECT_FALSE (session.runLinkTool ("rebuild", { cut.string() }));
    const auto kept = session.getStatusText().toStdString();
    // The kept text must be whole lines from the start, so its size is a multiple of 64 and lies
    // between the cap and one line past it.
    EXPECT_GE (kept.size(), (size_t) BelmorTarpo::errorTextCap);
    EXPECT_LT (kept.size(), (size_t) BelmorTarpo::errorTextCap + 64);
    EXPECT_TRUE (kept.size() % 64 == 0 && three.compare (0, kept.size(), kept) == 0)
        << "whole lines from the start, the rest dropped";
}

TEST (LiveToolRun, AKilledRunIsAFailure)
{
    // The progress line sets 0.1. The shell writes its pid to the file named by $2, then exec
    // makes sleep take over that same pid, so the kill ends the tool itself.
    ScriptTool tool ("echo 'TARPO_PROGRESS 100 Waiting'\necho $$ > \"$2\"\nexec sleep 120\n");
    auto& session = *tool.session;
    const auto pidFile = tool.folder.path() / "pid";

    std::thread killer ([&] {
        // Generous: a loaded machine under a sanitizer may take seconds to start a shell.
        std::string pid;
        // Polls until the pid file holds a line, for up to 60 seconds. If it never does, there is
        // no kill and the run lasts the full 120 seconds, which fails the 100-second check below.
        TestSupport::eventually (
            [&] {
            std::ifstream in (pidFile);
            return std::getline (in, pid) && ! pid.empty();
            },
            std::chrono::seconds (60));
        if (! pid.empty())
            ::kill ((pid_t) std::stoi (pid), SIGKILL);
    });

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE (session.runLinkTool ("prepare", { pidFile.string() }));
    killer.join();
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (100)) << "ended by the kill";
    EXPECT_TRUE (session.hasFailed());
    EXPECT_EQ (session.getProgress(), 0.1);
}

TEST (LiveToolRun, AToolThatCannotBeStartedFailsWithTheLaunchText)
{
    TestSupport::TemporaryFolder folder;
    const auto notExecutable = folder.write ("tool.sh", "#!/bin/sh\nexit 0\n");
    // An empty File, a path that does not exist, and a script written without the permissions
    // ScriptTool sets; each must fail with the same launch text.
    const juce::File tools[] = { juce::File(), juce::File (juce::String ((folder.path() / "missing").string())),
                                 juce::File (juce::String (notExecutable.string())) };

    for (const auto& path : tools)
    {
        SCOPED_TRACE (str (path.getFullPathName()));
        BelmorTarpo session (path);
        EXPECT_FALSE (session.runLinkTool ("prepare"));
        EXPECT_TRUE (session.hasFailed());
        EXPECT_EQ (str (session.getStatusText()), BelmorTarpo::launchFailedText);
    }
}

// A virtual display of a test's own: Xvfb started with -displayfd, so the server itself
// picks a free display number and reports it. Two tests that start displays at once never
// pick the same one, as `xvfb-run -a` may (it guesses a free number from the lock files,
// and the loser of the race finds its server gone).
#pragma once

#include "support/ToolRun.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport
{
class OwnDisplay
{
public:
    /** Starts Xvfb with one screen of the given geometry ("1600x1200x24") and waits until
        it accepts clients; std::runtime_error when it cannot be started. */
    explicit OwnDisplay (const std::string& screen = "1600x1200x24");
    /** Stops the server and waits for it. */
    ~OwnDisplay();

    OwnDisplay (const OwnDisplay&) = delete;
    OwnDisplay& operator= (const OwnDisplay&) = delete;

    /** The display's name for DISPLAY, such as ":3". */
    const std::string& name() const noexcept { return displayName; }

private:
    void stop();

    pid_t server = -1;
    std::string displayName;
};

/** Runs this test program again, its tests chosen by gtestFilter, on a display of its own
    with the given environment variables added ("NAME=value"), and collects its output. The
    child knows itself by isOnOwnDisplay(). */
ToolResult runSelfOnOwnDisplay (const std::string& gtestFilter, const std::vector<std::string>& variables,
                                const std::string& screen = "1600x1200x24");

/** The same on a given display (":3"), such as one a test has started a window manager on. */
ToolResult runSelfOnDisplay (const std::string& displayName, const std::string& gtestFilter,
                             const std::vector<std::string>& variables);
/** True in a child that runSelfOnOwnDisplay started: the tests that need the display to
    themselves (its X input focus, its desktop settings) skip themselves everywhere else. */
bool isOnOwnDisplay();

/** The output's line of a child that ran `count` tests and passed them all. */
inline std::string allPassedLine (int count)
{
    return "[  PASSED  ] " + std::to_string (count) + (count == 1 ? " test." : " tests.");
}
} // namespace TestSupport

/** Skips a test that needs a display to itself unless it runs in such a child. */
#define VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY() \
 if (! TestSupport::isOnOwnDisplay())      \
 GTEST_SKIP() << "runs as a child on a display of its own"

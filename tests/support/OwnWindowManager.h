// A window manager of a test's own (Debian's openbox) on a display of the test's own, so a
// window's behaviour can be checked where a manager frames top-level windows, places them
// and gives them the focus, as on a user's desktop. It runs with a fresh home folder, so no
// user's configuration changes what it does.
#pragma once

#include "support/TemporaryFolder.h"

#include <string>
#include <sys/types.h>

namespace TestSupport
{
class OwnWindowManager
{
public:
    /** Starts openbox on the display (":3") and waits until it manages the screen: the root
        window names its check window (_NET_SUPPORTING_WM_CHECK) and that window names
        itself. std::runtime_error when it cannot be started or does not get there. */
    explicit OwnWindowManager (const std::string& displayName);
    /** Stops the window manager and waits for it. */
    ~OwnWindowManager();

    OwnWindowManager (const OwnWindowManager&) = delete;
    OwnWindowManager& operator= (const OwnWindowManager&) = delete;

private:
    void stop();

    TemporaryFolder home { "vemra-window-manager" };
    pid_t manager = -1;
};
} // namespace TestSupport

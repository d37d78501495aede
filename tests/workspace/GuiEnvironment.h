// The test program's GUI session (see GuiEnvironment.cpp).
#pragma once

/** Message thread: delivers the messages waiting in the queue, as the host's event loop
    would between two events. */
void dispatchPendingMessages();

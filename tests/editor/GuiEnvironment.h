// What the editor tests share about the GUI the program runs with.
#pragma once

/** Runs the messages waiting on JUCE's queue (asynchronous callbacks, repaints). */
void dispatchPendingMessages();

// The entry of Vemra Tarpo: one verb per run, exit code 0 on success and 1 on failure with
// the failure's text on standard error. Standard output carries progress lines only.
#pragma once

#include "tool/front/CommandLine.h"

namespace Tarpo
{
/** Runs the verb of the command; raises the verb's failure. */
void runCommand (const Command& command);

/** Parses the arguments after the program's path and runs the command. Returns 0 on
    success; on any failure, of whatever type, writes its message and a line feed to
    standard error and returns 1. */
int runToolMain (const juce::StringArray& arguments);
} // namespace Tarpo

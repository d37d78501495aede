// Runs a program to completion with an argument vector and collects what it printed.
// For tests only: the product's own child processes go through the platform layer.
#pragma once

#include <string>
#include <vector>

namespace TestSupport
{
struct ToolResult
{
    int exitCode = -1;  // the exit status, or 128 + signal number when a signal ended it
    std::string output; // standard output and standard error, interleaved as written
};

/** Runs arguments[0] (looked up on PATH) with the given arguments and waits for it. */
ToolResult runTool (const std::vector<std::string>& arguments, const std::string& workingFolder = {});
} // namespace TestSupport

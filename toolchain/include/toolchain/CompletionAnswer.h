// What one completion request asks of libclang and what comes back, as plain copies: the
// worker thread fills them from libclang's results, the message thread reads them after
// libclang's own copies are gone.
#pragma once

#include <string>
#include <vector>

namespace Toolchain
{
/** A source at one spot: the file's path, the editor's text of it (which libclang reads
    instead of the file) and the caret as a 1-based line and a 1-based column in UTF-8
    bytes; the compiler arguments that parse it. */
struct CompletionRequest
{
    std::string path;
    std::string text;
    unsigned line = 1, column = 1;
    std::vector<std::string> arguments;
};

/** One chunk of a completion string: its libclang kind and its text. */
struct CompletionChunk
{
    int kind = 0;
    std::string text;
};

/** One completion result as libclang gave it. */
struct CompletionResult
{
    unsigned cursorKind = 72;
    int availability = 0;
    unsigned priority = 0;
    std::string parent;
    std::vector<CompletionChunk> chunks;
};

/** The answer to a request. Without a parsed unit there are no results; `hasResults` is
    false when libclang gave no result set at all. `errors` joins the texts of the
    diagnostics that count as errors with "; ". */
struct CompletionAnswer
{
    bool parsed = false;
    bool hasResults = false;
    std::vector<CompletionResult> results;
    std::string errors;
};
} // namespace Toolchain

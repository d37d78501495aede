// One editor's parsed source, kept between completion requests: libclang's index and
// translation unit, with its precompiled preamble (everything the source includes before
// its first declaration) and libclang's cached global results. A request hands libclang
// only the editor's current text; the unit is parsed again only when it is missing or the
// compiler arguments changed, and libclang rebuilds the preamble itself when the include
// lines changed. Worker thread only: every call, and the destructor, runs on the thread
// that calls libclang.
#pragma once

#include "toolchain/ClangLibrary.h"
#include "toolchain/CompletionAnswer.h"

namespace Toolchain
{
class CompletionUnit
{
public:
    /** A unit that calls libclang through `library` (which outlives it). */
    explicit CompletionUnit (const ClangLibrary& library);
    ~CompletionUnit();

    /** Completes at the request's spot, parsing first when there is no unit yet. A failed
        parse writes "Unable to parse translation unit." to the log and answers without
        results. */
    CompletionAnswer complete (const CompletionRequest& request);

    bool isParsed() const noexcept { return unit != nullptr; }

    /** How many times the source was parsed from scratch. */
    int getParseCount() const noexcept { return parseCount; }

private:
    const ClangLibrary& clang;
    CXIndex index = nullptr;
    CXTranslationUnit unit = nullptr;
    std::vector<std::string> arguments;
    std::string path;
    int parseCount = 0;

    bool parse (const CompletionRequest& request, CXUnsavedFile& unsaved);
    void dispose();
    std::string text (CXString) const;
    CompletionResult copyResult (const CXCompletionResult&) const;

    CompletionUnit (const CompletionUnit&) = delete;
    CompletionUnit& operator= (const CompletionUnit&) = delete;
};
} // namespace Toolchain

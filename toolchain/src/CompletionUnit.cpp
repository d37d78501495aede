// Parsing once and completing many times with libclang.
#include "toolchain/CompletionUnit.h"

#include "platform/CrashGuard.h"
#include "platform/Log.h"

#include <filesystem>

namespace Toolchain
{
namespace
{
// A precompiled preamble, libclang's cached global results, and the preamble built by the
// first parse rather than the first reparse.
constexpr unsigned parseOptions = CXTranslationUnit_PrecompiledPreamble | CXTranslationUnit_CacheCompletionResults
    | CXTranslationUnit_CreatePreambleOnFirstParse;

// libclang's driver makes a "-working-directory=" folder the process's own; the host's is
// put back after every call that may parse.
class WorkingFolderKept
{
public:
    WorkingFolderKept() { folder = std::filesystem::current_path (error); }
    ~WorkingFolderKept()
    {
        std::error_code now;
        if (! error && std::filesystem::current_path (now) != folder)
            std::filesystem::current_path (folder, now);
    }

private:
    std::filesystem::path folder;
    std::error_code error;
};

bool countsAsError (unsigned category, CXDiagnosticSeverity severity) noexcept
{
    return category == 1 ? severity == CXDiagnostic_Fatal : severity > CXDiagnostic_Warning;
}
} // namespace

CompletionUnit::CompletionUnit (const ClangLibrary& library) : clang (library) {}

CompletionUnit::~CompletionUnit() { dispose(); }

void CompletionUnit::dispose()
{
    if (unit != nullptr)
        clang.clang_disposeTranslationUnit (unit);
    if (index != nullptr)
        clang.clang_disposeIndex (index);
    unit = nullptr;
    index = nullptr;
}

std::string CompletionUnit::text (CXString s) const
{
    const char* chars = clang.clang_getCString (s);
    std::string result = chars != nullptr ? chars : "";
    clang.clang_disposeString (s);
    return result;
}

bool CompletionUnit::parse (const CompletionRequest& request, CXUnsavedFile& unsaved)
{
    dispose();
    arguments = request.arguments;
    path = request.path;

    // libclang enables its crash recovery with the index: its signal handlers go in front of
    // the crash guards, which must stay first for a faulting mini-plugin to be caught.
    index = clang.clang_createIndex (0, 0);
    Platform::CrashGuard::reinstateIfReplaced();

    std::vector<const char*> argv;
    argv.reserve (arguments.size());
    for (const auto& argument : arguments)
        argv.push_back (argument.c_str());

    ++parseCount;
    unit = clang.clang_parseTranslationUnit (index, path.c_str(), argv.data(), (int) argv.size(), &unsaved, 1,
                                             parseOptions);
    Platform::CrashGuard::reinstateIfReplaced();

    if (unit == nullptr)
    {
        Platform::Log::out ("Unable to parse translation unit.\n");
        return false;
    }
    return true;
}

CompletionAnswer CompletionUnit::complete (const CompletionRequest& request)
{
    const WorkingFolderKept workingFolder;
    CompletionAnswer answer;
    CXUnsavedFile unsaved { request.path.c_str(), request.text.c_str(), (unsigned long) request.text.size() };

    if (unit == nullptr || request.arguments != arguments || request.path != path)
        if (! parse (request, unsaved))
            return answer;

    answer.parsed = true;
    auto* results = clang.clang_codeCompleteAt (unit, request.path.c_str(), request.line, request.column, &unsaved, 1,
                                                CXCodeComplete_IncludeMacros);
    // A request that rebuilds the preamble may be where LLVM first registers its handlers.
    Platform::CrashGuard::reinstateIfReplaced();
    if (results == nullptr)
        return answer;

    answer.hasResults = true;
    const auto diagnostics = clang.clang_codeCompleteGetNumDiagnostics (results);
    for (unsigned i = 0; i < diagnostics; ++i)
    {
        auto* diagnostic = clang.clang_codeCompleteGetDiagnostic (results, i);
        if (countsAsError (clang.clang_getDiagnosticCategory (diagnostic),
                           clang.clang_getDiagnosticSeverity (diagnostic)))
        {
            if (! answer.errors.empty())
                answer.errors += "; ";
            answer.errors += text (clang.clang_getDiagnosticSpelling (diagnostic));
        }
        clang.clang_disposeDiagnostic (diagnostic); // the caller owns each one it asks for
    }

    answer.results.reserve (results->NumResults);
    for (unsigned i = 0; i < results->NumResults; ++i)
        answer.results.push_back (copyResult (results->Results[i]));

    clang.clang_disposeCodeCompleteResults (results);
    return answer;
}

CompletionResult CompletionUnit::copyResult (const CXCompletionResult& result) const
{
    CompletionResult copy;
    copy.cursorKind = (unsigned) result.CursorKind;
    const CXCompletionString completion = result.CompletionString;
    copy.availability = (int) clang.clang_getCompletionAvailability (completion);
    copy.priority = clang.clang_getCompletionPriority (completion);
    copy.parent = text (clang.clang_getCompletionParent (completion, nullptr));

    const auto chunks = clang.clang_getNumCompletionChunks (completion);
    copy.chunks.reserve (chunks);
    for (unsigned i = 0; i < chunks; ++i)
        copy.chunks.push_back ({ (int) clang.clang_getCompletionChunkKind (completion, i),
                                 text (clang.clang_getCompletionChunkText (completion, i)) });
    return copy;
}
} // namespace Toolchain

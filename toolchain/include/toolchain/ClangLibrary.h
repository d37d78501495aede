// The toolchain's library side: the system's libclang-14, opened by soname at run time,
// with the C functions that code completion calls. Loading it late keeps a plug-in that
// never completes code from paying for it, and lets it run where libclang is missing.
#pragma once

#include "platform/DynamicLibrary.h"

#include <clang-c/Index.h>

#include <string>
#include <vector>

// The libclang functions completion needs; a library without any of them is refused.
// clang-format off
#define VEMRA_CLANG_REQUIRED_FUNCTIONS(X) \
    X (clang_getCString) X (clang_disposeString) X (clang_createIndex) X (clang_disposeIndex) \
    X (clang_parseTranslationUnit) X (clang_reparseTranslationUnit) X (clang_disposeTranslationUnit) \
    X (clang_defaultReparseOptions) X (clang_codeCompleteAt) X (clang_codeCompleteGetNumDiagnostics) \
    X (clang_codeCompleteGetDiagnostic) X (clang_disposeCodeCompleteResults) X (clang_getDiagnosticLocation) \
    X (clang_getDiagnosticCategory) X (clang_getDiagnosticSeverity) X (clang_getDiagnosticSpelling) \
    X (clang_getFileName) X (clang_getCursorKind) X (clang_getCursorKindSpelling) X (clang_getCursorSpelling) \
    X (clang_getSpellingLocation) X (clang_getNumCompletionChunks) X (clang_getCompletionParent) \
    X (clang_getCompletionChunkKind) X (clang_getCompletionChunkText) X (clang_getCompletionAvailability) \
    X (clang_getCompletionPriority) X (clang_getCursorExtent) X (clang_getCursorLocation) X (clang_getRangeStart) \
    X (clang_getRangeEnd) X (clang_visitChildren) X (clang_Location_isFromMainFile) X (clang_disposeDiagnostic)
// clang-format on

namespace Toolchain
{
class ClangLibrary
{
public:
    /** The sonames tried in order: Debian's libclang-14, then a generic libclang. */
    static std::vector<std::string> defaultNames();

    /** Opens the first of the names that loads and resolves every required function; the
        optional ones may stay null. When the library has vemra_test it is called once.
        Returns false, with the reason in getError(), when no name loads or a loaded
        library lacks a required function; nothing is held then. */
    bool open (const std::vector<std::string>& names = defaultNames());

    bool isOpen() const noexcept { return library.isOpen(); }
    const std::string& getError() const noexcept { return error; }

#define VEMRA_CLANG_MEMBER(name) decltype (&::name) name = nullptr;
    VEMRA_CLANG_REQUIRED_FUNCTIONS (VEMRA_CLANG_MEMBER)
#undef VEMRA_CLANG_MEMBER

    // Extras of a modified toolchain library; the system's libclang has none of them.
    void (*vemra_test)() = nullptr;
    void (*clang_createVFS) (const char* libraryPath) = nullptr;
    void (*clang_disposeVFS)() = nullptr;

private:
    bool resolve (const std::string& name);

    Platform::DynamicLibrary library;
    std::string error;
};
} // namespace Toolchain

// The system's libclang loads by soname and answers a real completion request through the
// functions it resolved; a library without them is refused.
#include "toolchain/ClangLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
TEST (ClangLibrary, LoadsTheSystemLibraryWithEveryRequiredFunctionAndNoExtras)
{
    Toolchain::ClangLibrary clang;

    ASSERT_TRUE (clang.open()) << clang.getError();
    EXPECT_EQ (clang.getError(), "");

#define VEMRA_EXPECT_RESOLVED(function) EXPECT_NE (clang.function, nullptr) << #function;
    VEMRA_CLANG_REQUIRED_FUNCTIONS (VEMRA_EXPECT_RESOLVED)
#undef VEMRA_EXPECT_RESOLVED

    EXPECT_EQ (clang.vemra_test, nullptr);
    EXPECT_EQ (clang.clang_createVFS, nullptr);
    EXPECT_EQ (clang.clang_disposeVFS, nullptr);
}

TEST (ClangLibrary, CompletesAMemberThroughTheResolvedFunctions)
{
    Toolchain::ClangLibrary clang;
    ASSERT_TRUE (clang.open()) << clang.getError();

    const char* fileName = "/virtual/sound.cpp";
    const std::string source = "struct Gain { float amount; void reset(); };\nvoid f() { Gain g; g. }\n";
    CXUnsavedFile unsaved { fileName, source.c_str(), (unsigned long) source.size() };
    const char* arguments[] = { "-std=c++17", "-xc++" };

    auto index = clang.clang_createIndex (0, 0);
    auto unit = clang.clang_parseTranslationUnit (index, fileName, arguments, 2, &unsaved, 1,
                                                  CXTranslationUnit_DetailedPreprocessingRecord);
    ASSERT_NE (unit, nullptr);

    auto results = clang.clang_codeCompleteAt (unit, fileName, 2, 22, &unsaved, 1, 0);
    ASSERT_NE (results, nullptr);

    std::vector<std::string> names;
    for (unsigned i = 0; i < results->NumResults; ++i)
    {
        const auto completion = results->Results[i].CompletionString;
        for (unsigned c = 0; c < clang.clang_getNumCompletionChunks (completion); ++c)
        {
            if (clang.clang_getCompletionChunkKind (completion, c) != CXCompletionChunk_TypedText)
                continue;

            auto text = clang.clang_getCompletionChunkText (completion, c);
            names.emplace_back (clang.clang_getCString (text));
            clang.clang_disposeString (text);
        }
    }

    clang.clang_disposeCodeCompleteResults (results);
    clang.clang_disposeTranslationUnit (unit);
    clang.clang_disposeIndex (index);

    EXPECT_NE (std::find (names.begin(), names.end(), "amount"), names.end());
    EXPECT_NE (std::find (names.begin(), names.end(), "reset"), names.end());
}

TEST (ClangLibrary, RefusesAMissingLibraryAndOneWithoutTheFunctions)
{
    Toolchain::ClangLibrary clang;

    EXPECT_FALSE (clang.open ({ "libvemra-no-such-clang.so.1" }));
    EXPECT_NE (clang.getError().find ("libvemra-no-such-clang.so.1"), std::string::npos) << clang.getError();

    EXPECT_FALSE (clang.open ({ "libm.so.6" }));
    EXPECT_EQ (clang.getError(), "libm.so.6 lacks clang_getCString");
    EXPECT_FALSE (clang.isOpen());
    EXPECT_EQ (clang.clang_createIndex, nullptr);
}
} // namespace

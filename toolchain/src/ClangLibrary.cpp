// Resolving libclang's functions by name.
#include "toolchain/ClangLibrary.h"

namespace Toolchain
{
// open() tries these names in this order.
std::vector<std::string> ClangLibrary::defaultNames() { return { "libclang-14.so.1", "libclang.so.1" }; }

bool ClangLibrary::open (const std::vector<std::string>& names)
{
    // This is the error only when the list is empty. Each name that fails to load replaces it, so
    // the last failure's reason is the one kept.
    error = "No libclang library named";

    for (const auto& name : names)
    {
        if (! library.open (name))
        {
            error = library.getLastError();
            continue;
        }

        // A library that loads but lacks a required function is passed over for the next name.
        if (resolve (name))
        {
            error.clear();

            // This function is optional and is called once, after every required one has resolved.
            if (vemra_test != nullptr)
                vemra_test();

            return true;
        }
    }

    // Forget what a library that fell short had resolved.
    auto reason = std::move (error);
    *this = ClangLibrary();
    // The reason is put back after the reset, because assigning a default object also replaces
    // error.
    error = std::move (reason);
    return false;
}

bool ClangLibrary::resolve (const std::string& name)
{
// Each required function is looked up by its own name. The first one missing ends resolve() with
// "<library> lacks <function>".
#define VEMRA_CLANG_RESOLVE(function)                                                \
 function = reinterpret_cast<decltype (function)> (library.getFunction (#function)); \
 if (function == nullptr)                                                            \
 {                                                                                   \
  error = name + " lacks " #function;                                                \
  return false;                                                                      \
 }
    VEMRA_CLANG_REQUIRED_FUNCTIONS (VEMRA_CLANG_RESOLVE)
#undef VEMRA_CLANG_RESOLVE

    vemra_test = reinterpret_cast<decltype (vemra_test)> (library.getFunction ("vemra_test"));
    // These optional functions stay null when absent, and their absence does not fail the library.
    clang_createVFS = reinterpret_cast<decltype (clang_createVFS)> (library.getFunction ("clang_createVFS"));
    clang_disposeVFS = reinterpret_cast<decltype (clang_disposeVFS)> (library.getFunction ("clang_disposeVFS"));
    return true;
}
} // namespace Toolchain

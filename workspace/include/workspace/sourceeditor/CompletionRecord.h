// One completion as the popup knows it: libclang's result read into the parts the list
// sorts, filters and draws by.
#pragma once

#include "toolchain/CompletionAnswer.h"

#include <string>

namespace Code
{
struct CompletionRecord
{
    /** Bits of flags. */
    enum Flags
    {
        nameRepeatedLater = 1, // a later record has the same name (overloads)
        nameRepeated = 2,      // an earlier record had this name
        hidden = 4             // left out of the popup shown now
    };

    /** The groups the popup has sections for, and the kinds it never shows. */
    enum Group
    {
        otherKind = -1,
        variables = 1,
        functions = 2,
        operators = 3,
        constructors = 4,
        destructors = 5,
        constants = 6,
        types = 7,
        invalidKind = 9
    };

    unsigned cursorKind = 72;
    int availability = 0;
    unsigned priority = 0;
    std::string parent;     // the scope the name belongs to; empty for none
    std::string resultType; // the last result-type chunk
    std::string text;       // the last text or informative chunk
    std::string name;       // the typed text
    std::string parameters; // what stands between the parentheses
    int flags = 0;

    /** Reads libclang's result. The standard library's inline namespaces (libc++'s
        "std::__1::", libstdc++'s "std::__cxx11::") leave the parent and the text; an
        "operator" function becomes an operator record named by what follows "operator". */
    static CompletionRecord fromResult (const Toolchain::CompletionResult& result);

    Group getGroup() const noexcept { return groupOf (cursorKind); }

    static Group groupOf (unsigned cursorKind) noexcept;

    /** The section header of a group that has one, else null. */
    static const char* sectionOf (Group group) noexcept;
};
} // namespace Code

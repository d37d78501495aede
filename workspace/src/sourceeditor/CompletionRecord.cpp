/*
 * Builds a CompletionRecord from one libclang completion result and sorts cursor kinds into the
 * groups and section titles the completion list uses. fromResult copies the kind, availability,
 * priority and parent, then walks the result's chunks, keeping the typed text as the name and
 * gathering what lies inside the outermost parentheses as parameters. It also shortens the
 * standard library's inline namespaces and moves functions whose name begins with "operator" into
 * the operators group.
 */
#include "workspace/sourceeditor/CompletionRecord.h"

#include <clang-c/Index.h>

namespace Code
{
namespace
{
constexpr std::string_view inlineNamespaces[] = { "std::__1::", "std::__cxx11::" };

// The standard library's inline namespace at the start of `text`, as its length; 0 for none.
std::size_t inlineNamespaceLength (const std::string& text) noexcept
{
    for (auto prefix : inlineNamespaces)
        if (text.compare (0, prefix.size(), prefix) == 0)
            return prefix.size();
    return 0;
}
} // namespace

CompletionRecord CompletionRecord::fromResult (const Toolchain::CompletionResult& result)
{
    CompletionRecord record;
    record.cursorKind = result.cursorKind;
    record.availability = result.availability;
    record.priority = result.priority;
    record.parent = result.parent;
    // "std::__1::vector" becomes "std::vector" in the parent.
    if (const auto n = inlineNamespaceLength (record.parent))
        record.parent.replace (0, n, "std::");

    // depth counts open parentheses: the outermost pair is left out and inner ones are kept, so
    // chunks "(", "int", ")" give parameters "int".
    int depth = 0;
    for (const auto& chunk : result.chunks)
    {
        switch (chunk.kind)
        {
            case CXCompletionChunk_TypedText: record.name = chunk.text; break;
            case CXCompletionChunk_Text:
            // Each Text or Informative chunk overwrites the last, so the final one wins.
            case CXCompletionChunk_Informative: record.text = chunk.text; break;
            case CXCompletionChunk_ResultType: record.resultType = chunk.text; break;
            case CXCompletionChunk_LeftParen:
                if (depth++ > 0)
                    record.parameters += chunk.text;
                break;
            case CXCompletionChunk_RightParen:
                if (--depth > 0)
                    record.parameters += chunk.text;
                break;
            default:
                if (depth > 0)
                    record.parameters += chunk.text;
                break;
        }
    }

    // Unlike the parent, the text loses the whole prefix: "std::__1::x" becomes "x".
    if (const auto n = inlineNamespaceLength (record.text))
        record.text.erase (0, n);

    if (record.getGroup() == functions && record.name.size() >= 8 && record.name.compare (0, 8, "operator") == 0)
    {
        // "operator+" becomes "+" and "operator bool" becomes "bool"; kind 112 then places the
        // record in operators through groupOf.
        record.name.erase (0, record.name.size() > 8 && record.name[8] == ' ' ? 9 : 8);
        record.cursorKind = 112;
    }
    return record;
}

CompletionRecord::Group CompletionRecord::groupOf (unsigned kind) noexcept
{
    switch (kind)
    {
        case CXCursor_FieldDecl:
        case CXCursor_VarDecl:
        case CXCursor_ParmDecl: return variables;
        case CXCursor_FunctionDecl:
        case CXCursor_CXXMethod:
        case CXCursor_ConversionFunction:
        case CXCursor_FunctionTemplate: return functions;
        case 112:
        case 114:
        case 115: return operators;
        case CXCursor_Constructor: return constructors;
        case CXCursor_Destructor: return destructors;
        case CXCursor_EnumConstantDecl:
        case CXCursor_TemplateTypeParameter: return constants;
        case CXCursor_StructDecl:
        case CXCursor_UnionDecl:
        case CXCursor_ClassDecl:
        case CXCursor_EnumDecl: return types;
        // Unlisted kinds 70 to 73 inclusive give invalidKind; any other gives otherKind.
        default: return kind >= 70 && kind <= 73 ? invalidKind : otherKind;
    }
}

const char* CompletionRecord::sectionOf (Group group) noexcept
{
    switch (group)
    {
        case variables: return "VARIABLES";
        case functions: return "FUNCTIONS";
        case operators: return "OPERATORS";
        case constants: return "CONSTANTS";
        case types: return "TYPES";
        // Groups without a title give null, and makeEntries writes no header for them.
        default: return nullptr;
    }
}
} // namespace Code

// What a source editor asks of code completion: to offer completions at the caret, either
// because the user asked or because a typed character suggests it.
#pragma once

namespace Code
{
class CompletionRequests
{
public:
    enum Mode
    {
        explicitRequest = 0, // Ctrl+Space
        automaticRequest = 1 // after ".", "::" or "->" in a member or scope context
    };

    virtual ~CompletionRequests() = default;
    virtual void complete (int mode) = 0;
};
} // namespace Code

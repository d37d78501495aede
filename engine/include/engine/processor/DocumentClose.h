// The answer to the host's last request to close the document, which the next saved state
// carries ("VEMRABELMORDOCUMENT").
#pragma once

#include <juce_core/juce_core.h>

namespace Engine
{
class EditorLink;

class DocumentClose
{
public:
    /** Answers a close request: only a request with a token, for the one action we know and
        on the message thread, is asked of the open window (none open allows it); every
        other request is refused. */
    void answer (const juce::XmlElement& request, EditorLink* window);

    juce::String getToken() const;
    bool isAllowed() const;
    /** Writes the token and the answer into a saved state. */
    void writeTo (juce::XmlElement& settings) const;

private:
    mutable juce::CriticalSection lock; // state save and restore
    juce::String token;
    bool allowed = false;
};
} // namespace Engine

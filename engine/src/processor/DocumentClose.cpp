/*
 * Answers a window's request to close the document, and keeps the request token and the answer
 * under a lock for getToken, isAllowed and writeTo.
 */
#include "engine/processor/DocumentClose.h"

#include "engine/feed/EditorLink.h"

#include <juce_events/juce_events.h>

namespace Engine
{
void DocumentClose::answer (const juce::XmlElement& request, EditorLink* window)
{
    const auto requestToken = request.getStringAttribute ("token");
    bool answer = false;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // getInstanceWithoutCreating does not create a message manager just to ask, so without one the
    // answer stays false.
    const bool onMessageThread = messageManager != nullptr && messageManager->isThisTheMessageThread();

    // The window's question waits for the user, which only the message thread may do.
    if (requestToken.isNotEmpty() && request.getStringAttribute ("action") == "requestClose" && onMessageThread)
        answer = window != nullptr ? window->allowDocumentClose() : true;

    // The token and answer are stored whatever the answer, so a request that is refused, malformed
    // or made off the message thread is recorded with allowed false under its token.
    const juce::ScopedLock scope (lock);
    token = requestToken;
    allowed = answer;
}

juce::String DocumentClose::getToken() const
{
    const juce::ScopedLock scope (lock);
    return token;
}

bool DocumentClose::isAllowed() const
{
    const juce::ScopedLock scope (lock);
    return allowed;
}

void DocumentClose::writeTo (juce::XmlElement& settings) const
{
    const juce::ScopedLock scope (lock);
    settings.setAttribute ("documentCloseToken", token);
    settings.setAttribute ("documentCloseAllowed", allowed ? 1 : 0);
}
} // namespace Engine

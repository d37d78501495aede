// The code panel's view of the window's live session: Build and the load button hand their
// work to the session while it is attached.
#pragma once

#include "live/BelmorTarpo.h"
#include "workspace/panel/LiveSession.h"

#include <memory>

namespace Ui
{
class LivePanelSession : public Code::LiveSession
{
public:
    explicit LivePanelSession (std::shared_ptr<BelmorTarpo> sessionToShow) : session (std::move (sessionToShow)) {}

    bool isBusy() const override { return session->isBusy(); }
    void queueRebuild (const juce::String& optimisationOption) override { session->queueRebuild (optimisationOption); }
    void loadOrUnload() override { session->loadOrUnload(); }
    bool wantsSourcesSavedOnClose() const override { return false; }
    // The processor keeps the session for the next window; the panel only lets go.
    void release() override {}

private:
    std::shared_ptr<BelmorTarpo> session;
};
} // namespace Ui

// A live session attached to the code panel, doing nothing: the window's behaviour while a
// session is attached, before the live link that runs one exists.
#pragma once

#include "workspace/panel/LiveSession.h"

namespace EditorTests
{
class AttachedLiveSession : public Code::LiveSession
{
public:
    bool isBusy() const override { return false; }
    void queueRebuild (const juce::String&) override {}
    void loadOrUnload() override {}
    bool wantsSourcesSavedOnClose() const override { return false; }
    void release() override {}
};
} // namespace EditorTests

// The window's 50 ms heartbeat: what it shows, mirrors and starts on each tick.
#include "editor/PluginAudioProcessorEditor.h"

#include "engine/processor/PluginAudioProcessor.h"
#include "HostWindowMaximise.h"

namespace Ui
{
void PluginAudioProcessorEditor::timerCallback()
{
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);

    // The CPU meter belongs to the settings panel; the live session's updates to the live link.
    startPage->setVisible (! isPluginLoaded());

    if (instrument)
        processor.showHostNotes();

    // A load the window did not make (a state the host restored) is shown here. Its
    // controls change when it plays; its picture comes with the copy the load makes after.
    if (auto* plugin = processor.getPlugin(); plugin != nullptr && plugin->getControlsGeneration() != shownGeneration)
        showLoadedControls();
    if (processor.getLoadFacts() != shownFacts)
        showBackground();

    // The measurement's end is collected before the buttons mirror what runs.
    if (impulseFile != juce::File() && processor.getRecorderState() == 5)
    {
        finishImpulseResponse();
        if (safe == nullptr)
            return;
    }

    controlWidgets.showValues (! soundMode);
    if (safe == nullptr)
        return;

    mirrorTransport();
    if (instrument)
        showSongBar();

    if ((analysisFlags & 1u) != 0)
        analysisFlags = 1u | (juce::uint32) (2 << juce::jlimit (0, 2, tabs.getCurrentTabIndex() - 1));
    if ((analysisFlags & 1u) != 0 && tabs.getCurrentTabIndex() < 1)
        analysisFlags = 1u;

    if (pendingLink.isNotEmpty())
    {
        setCodeVisible (true, false);
        helpView->showPage (pendingLink);
        helpView->setVisible (true);
        workspace->resized();
    }

    if (needsInitialLayout)
    {
        workspace->setInstalling (true);
        installer->startThread();
        needsInitialLayout = false;

        // The processor's sound comes back into a window that a host opened again (closing
        // a window unloads it, and JUCE's wrapper closes one it made only to ask its size).
        if (! isPluginLoaded() && processor.getPluginName().isNotEmpty())
        {
            loadPlugin (processor.getPluginName(), true);
            if (safe == nullptr)
                return;
        }

        if (workspace->isVisible())
        {
            if (pendingLink.contains ("maximise=1"))
            {
                // The host's top-level window, through the window manager: our own
                // window is a child of the host's, which a manager never maximises.
                if (auto* peer = getPeer())
                    maximiseHostWindow ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
            }
            else
            {
                setSize (640, 799);
                setSize (640, 800);
            }
        }
        else
        {
            setSize (400, minimumHeight() - 1);
            setSize (400, minimumHeight());
        }
    }

    pendingLink.clear();
    // The graph the blocks posted since the last tick: the view renders it only when it
    // changed, and the panel's update below shows or hides the view.
    if (auto& view = workspace->getGraph(); processor.getGraphMailbox().take (view.getGraph()))
        view.handleAsyncUpdate();
    liveConnect->update();
    workspace->update();
    if (safe == nullptr)
        return;
    transport[editButton].setToggleState (workspace->isVisible(), juce::dontSendNotification);

    setCodeVisible (isWideLayout() || logicalHeight() > 400, true);
}

} // namespace Ui

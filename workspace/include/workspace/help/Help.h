// The code panel's help page: our help browser program, embedded over the view's area.
//
// The browser (GTK 3 and WebKit) runs in a process of its own and shows its pages in a
// GtkPlug, which the view embeds through XEmbed. It starts at the first show and ends with
// the view; a hidden view takes the embedding out of the window. A browser that cannot
// start, or ends, leaves one line in the view naming the page; the next show tries again.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace Code
{
class HelpBrowserProcess;

class Help : public juce::Component, private juce::Timer
{
public:
    Help();
    ~Help() override;

    /** An address beginning with "http" is shown as it stands; anything else names a page
        of the help folder, which the help site's index page shows (percent-encoded after
        "?url="). The browser goes there at once when it runs, else when it starts. */
    void showPage (const juce::String& text);

    /** The address the view shows, or will show once its browser runs. */
    const juce::String& getPage() const noexcept { return page; }

    /** The index page of the help folder that the SDK installs into the data folder. */
    static juce::String getHelpSiteAddress();

    /** The line shown when the browser could not start or ended; empty while none is. */
    const juce::String& getNotice() const noexcept { return notice; }

    /** The last address the browser reported loaded. */
    const juce::String& getLoadedAddress() const noexcept { return loaded; }

    /** The browser's process id, 0 while none runs. */
    int getBrowserProcessId() const;

    /** The browser's plug window (an X window id) once it is embedded, else 0. */
    unsigned long getEmbeddedWindow() const noexcept { return embedded != nullptr ? plugWindow : 0; }

    /** The inset of the browser in the view; above 0 the view draws a frame around it. */
    void setBorder (int newBorder);

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void timerCallback() override;
    void startBrowser();
    void browserEnded();
    void embed (unsigned long plug);

    std::unique_ptr<HelpBrowserProcess> browser;
    std::unique_ptr<juce::XEmbedComponent> embedded;
    unsigned long plugWindow = 0;
    int border = 0;
    juce::String page, loaded, notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Help)
};
} // namespace Code

/*
 * A component that shows help pages in a separate browser process and embeds that process's window
 * through XEmbed. startBrowser launches the process and sends it the page. A 50 ms timer reads the
 * process's output lines: it embeds the plug window named by the first "plug" line, records
 * "loaded" addresses, and calls browserEnded once the process stops. While no browser runs, a
 * notice naming the page is painted instead. Help-folder pages are opened through its index.html,
 * with the page name percent-encoded in the url query.
 */
#include "workspace/help/Help.h"

#include "help/HelpBrowserProcess.h"
#include "platform/AnonymousFile.h"
#include "toolchain/Folders.h"

namespace Code
{
namespace
{
// Every byte of the UTF-8 text but the unreserved ones, so that a name arrives whole
// whatever it holds ("&", "#", "?", blanks).
juce::String percentEncoded (const juce::String& text)
{
    const char* hex = "0123456789ABCDEF";
    juce::String encoded;
    for (auto* c = text.toRawUTF8(); *c != 0; ++c)
    {
        const auto byte = (unsigned char) *c;
        // Only ASCII letters and digits pass unchanged, and each byte of a multi-byte character is
        // escaped: "a&b.html" becomes "a%26b.html".
        if (juce::CharacterFunctions::isLetterOrDigit ((char) byte) && byte < 0x80)
            encoded << (char) byte;
        else if (byte == '-' || byte == '.' || byte == '_' || byte == '~')
            encoded << (char) byte;
        else
            encoded << '%' << hex[byte >> 4] << hex[byte & 15];
    }
    return encoded;
}

juce::String browserDataFolder()
{
    auto cache = Platform::privateCacheFolder();
    // Gives an empty string when there is no private cache folder, which startBrowser treats as a
    // failed start.
    return cache ? juce::String (cache.value()) + "/help-browser" : juce::String();
}
} // namespace

juce::String Help::getHelpSiteAddress()
{
    return juce::URL (Toolchain::getToolchainFolder().getChildFile ("help").getChildFile ("index.html"))
        .toString (false);
}

Help::Help()
{
    setOpaque (false);
    setBounds (0, 0, 200, 200);
    setWantsKeyboardFocus (true);
    // No browser exists yet, so this only records the address; it is sent once the browser starts.
    showPage ("welcome.html");
}

Help::~Help()
{
    // The timer stops first, so no callback reads a browser that is being torn down.
    stopTimer();
    // The plug is the browser's window: it leaves the embedding before the browser ends.
    embedded.reset();
    browser.reset();
}

void Help::showPage (const juce::String& text)
{
    // Text starting with "http" is used as given. Any other text names a help-folder page: "a
    // b.html" gives index.html?url=a%20b.html.
    page = text.startsWith ("http") ? text : getHelpSiteAddress() + "?url=" + percentEncoded (text);
    if (browser != nullptr)
        browser->send ("navigate " + page.toStdString());
    // The notice shows only while no browser runs, so it is refreshed to name the new page.
    if (notice.isNotEmpty())
    {
        notice = "The help browser is not running; the page is " + page;
        repaint();
    }
}

// Gives 0 when no browser exists.
int Help::getBrowserProcessId() const { return browser != nullptr ? (int) browser->getProcessId() : 0; }

void Help::setBorder (int newBorder)
{
    border = newBorder;
    resized();
    repaint();
}

void Help::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);

    // Showing the view starts a browser if there is none or the last one has ended.
    if (shouldBeVisible && (browser == nullptr || ! browser->isRunning()))
        startBrowser();

    // The view hides the page by taking the embedding out of the window, which unmaps its X
    // window with the plug inside; the plug itself stays mapped, so no mapping message of
    // the browser can be missed while the embedding is out.
    if (embedded != nullptr && ! shouldBeVisible)
        removeChildComponent (embedded.get());
    else if (embedded != nullptr && embedded->getParentComponent() == nullptr)
        addAndMakeVisible (*embedded);
    resized();
}

void Help::startBrowser()
{
    // The old plug id is forgotten so that the new process's "plug" line is accepted.
    embedded.reset();
    plugWindow = 0;
    browser = std::make_unique<HelpBrowserProcess>();
    std::string error;
    const auto folder = browserDataFolder();
    // A missing cache folder counts as a failed start: browserEnded then puts the notice in place
    // of the page.
    if (folder.isEmpty() || ! browser->start (folder.toStdString(), error))
    {
        browserEnded();
        return;
    }

    notice.clear();
    browser->send ("navigate " + page.toStdString());
    browser->send ("show");
    repaint();
    // Every 50 ms the timer reads the browser's output and checks whether it still runs.
    startTimer (50);
}

void Help::browserEnded()
{
    stopTimer();
    embedded.reset();
    plugWindow = 0;
    browser.reset();
    notice = "The help browser is not running; the page is " + page;
    repaint();
}

void Help::embed (unsigned long plug)
{
    embedded = std::make_unique<juce::XEmbedComponent> (plug, true, false);
    // The embedding joins the view only while it is visible; setVisible adds it when the view is
    // shown later.
    if (isVisible())
        addAndMakeVisible (*embedded);
    resized();
}

void Help::timerCallback()
{
    if (browser == nullptr)
        return;

    for (const auto& line : browser->readLines())
    {
        const juce::String text (juce::CharPointer_UTF8 (line.c_str()));
        // Only the first plug line is used; later ones are ignored until startBrowser or
        // browserEnded resets plugWindow.
        if (text.startsWith ("plug ") && plugWindow == 0)
        {
            plugWindow = (unsigned long) text.substring (5).getLargeIntValue();
            embed (plugWindow);
        }
        else if (text.startsWith ("loaded "))
            loaded = text.substring (7);
    }

    // Checked after reading, so lines written just before the process ended are still handled.
    if (! browser->isRunning())
        browserEnded();
}

void Help::resized()
{
    if (embedded == nullptr)
        return;

    // A negative border counts as none.
    const int inset = juce::jmax (0, border);
    embedded->setBounds (getLocalBounds().reduced (inset));
    embedded->updateEmbeddedBounds();
}

void Help::paint (juce::Graphics& g)
{
    if (border > 0)
    {
        g.setColour (juce::Colour (0xff707070));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }

    if (notice.isNotEmpty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (14.0f);
        g.drawFittedText (notice, getLocalBounds().reduced (8), juce::Justification::topLeft, 3);
    }
}

// Every key is reported as handled, so none passes on to parent components.
bool Help::keyPressed (const juce::KeyPress&) { return true; }
} // namespace Code

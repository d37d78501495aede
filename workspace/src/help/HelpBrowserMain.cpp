// The help browser: a small program of its own, so that GTK 3 and WebKit never run inside a
// host (which may have GTK 2 loaded, or hold locks a forked copy would inherit). It shows
// pages in a GtkPlug that the plug-in's help view embeds.
//
// Lines on standard input: "navigate <address>", "show", "hide". Lines on standard output:
// "plug <window id>" once the plug exists, then "loaded <address>" or "failed <address>" for
// each page. The program ends when its input ends or its parent goes.
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
struct Browser
{
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    std::string input;
};

void answer (const std::string& line)
{
    std::fputs ((line + "\n").c_str(), stdout);
    std::fflush (stdout);
}

void loadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_FINISHED)
        answer (std::string ("loaded ") + webkit_web_view_get_uri (view));
}

gboolean loadFailed (WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error, gpointer)
{
    // A navigation the next one replaced is no failure of the page.
    if (! g_error_matches (error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        answer (std::string ("failed ") + address);
    return FALSE;
}

void obey (Browser& browser, const std::string& line)
{
    static const std::string navigate = "navigate ";
    if (line.compare (0, navigate.size(), navigate) == 0)
        webkit_web_view_load_uri (browser.view, line.substr (navigate.size()).c_str());
    else if (line == "show")
        gtk_widget_show_all (browser.plug);
    else if (line == "hide")
        gtk_widget_hide (browser.plug);
}

gboolean inputReady (GIOChannel* channel, GIOCondition, gpointer data)
{
    auto& browser = *static_cast<Browser*> (data);
    char buffer[4096];
    const auto count = ::read (g_io_channel_unix_get_fd (channel), buffer, sizeof (buffer));
    if (count <= 0)
    {
        gtk_main_quit();
        return FALSE;
    }

    browser.input.append (buffer, (size_t) count);
    for (auto end = browser.input.find ('\n'); end != std::string::npos; end = browser.input.find ('\n'))
    {
        obey (browser, browser.input.substr (0, end));
        browser.input.erase (0, end + 1);
    }

    // An endless line is no command: it is dropped rather than kept growing.
    if (browser.input.size() > 65536)
        browser.input.clear();
    return TRUE;
}
} // namespace

int main (int argc, char** argv)
{
    // The browser goes with the plug-in that started it, however that ends.
    ::prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1)
        return 1;
    std::signal (SIGPIPE, SIG_IGN);

    if (argc < 2 || ! gtk_init_check (&argc, &argv))
        return 2;

    // Cookies, caches and local storage live in the user's private folder given as the
    // argument, never in a shared temporary one.
    const std::string base = argv[1];
    auto* data = webkit_website_data_manager_new ("base-data-directory", (base + "/data").c_str(),
                                                  "base-cache-directory", (base + "/cache").c_str(), nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager (data);

    Browser browser;
    browser.view = WEBKIT_WEB_VIEW (webkit_web_view_new_with_context (context));
    auto* settings = webkit_web_view_get_settings (browser.view);
    // A plain X server has no GPU to composite with.
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The index page reads its "?url=" and shows that page of the help folder.
    webkit_settings_set_allow_file_access_from_file_urls (settings, TRUE);
    g_signal_connect (browser.view, "load-changed", G_CALLBACK (loadChanged), nullptr);
    g_signal_connect (browser.view, "load-failed", G_CALLBACK (loadFailed), nullptr);

    browser.plug = gtk_plug_new (0);
    gtk_container_add (GTK_CONTAINER (browser.plug), GTK_WIDGET (browser.view));
    gtk_widget_realize (browser.plug);
    gtk_widget_show_all (browser.plug);

    auto* channel = g_io_channel_unix_new (STDIN_FILENO);
    g_io_add_watch (channel, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), inputReady, &browser);

    answer ("plug " + std::to_string ((unsigned long) gtk_plug_get_id (GTK_PLUG (browser.plug))));
    gtk_main();
    return 0;
}

// Starts JUCE's message manager and GUI once for a whole test program (one GoogleTest
// environment), so components, fonts, images and real windows can be used by every test.
// X errors are reported and survived, as a plug-in host does: JUCE installs X error handlers
// only in a standalone application, and Xlib's default handler ends the process.
// Include it in exactly one source file of a GUI test program and register it there.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace TestSupport
{

class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        announceWindowManagerAtoms();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        surviveErrors();
    }

    void TearDown() override
    {
        juce.reset();

        if (display != nullptr)
            closeDisplay (display);
        if (xlib != nullptr)
            ::dlclose (xlib);
    }

private:
    // A bare virtual display has no window manager, so the atoms JUCE only looks up
    // (WM_PROTOCOLS and friends) do not exist and its first window fails with BadAtom.
    // Creating them first, and keeping this connection open so the server does not reset,
    // gives windows what a desktop would. Opened at run time: the program needs no X link.
    void announceWindowManagerAtoms()
    {
        xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (xlib == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (xlib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (::dlsym (xlib, "XInternAtom"));
        closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (xlib, "XCloseDisplay"));

        if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr)
            return;

        display = openDisplay (nullptr);
        if (display == nullptr)
            return;

        for (auto* name :
             { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
               "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);
    }

    // Xlib's handler type, declared here: its header's macros clash with GoogleTest's names.
    using ErrorHandler = int (*) (void* display, void* event);

    static int reportError (void*, void*)
    {
        static bool reported = false;
        if (! std::exchange (reported, true))
            std::fprintf (stderr, "X errors are survived, as a host does\n");
        return 0;
    }

    void surviveErrors()
    {
        if (xlib == nullptr)
            return;
        if (auto* setHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (::dlsym (xlib, "XSetErrorHandler")))
            setHandler (reportError);
    }

    using CloseDisplay = int (*) (void*);

    void* xlib = nullptr;
    void* display = nullptr;
    CloseDisplay closeDisplay = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

} // namespace TestSupport

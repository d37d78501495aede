// The transport tests' window: a real processor prepared at 48 kHz in blocks of 256, its
// window on the desktop at a size that shows the transport row and the window's dialogs held
// for the test to answer; the temporary area of the test's own where recordings go; and the
// known echo (fixtures/EchoEffect.cpp) built by clang++-14.
#pragma once

#include "editor/PluginAudioProcessorEditor.h"
#include "editor/WindowDialogs.h"
#include "engine/processor/PluginAudioProcessor.h"

#include "FixtureSounds.h"
#include "GuiEnvironment.h"
#include "PacedAudioThread.h"
#include "support/PeerClick.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

/** The window's questions, held until the test answers them; what it told and showed. */
class HeldWindowDialogs : public Ui::WindowDialogs
{
public:
    struct Question
    {
        juce::String title, patterns;
        juce::File start;
        std::function<void (const juce::File&)> onChosen;
    };

    void chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& patterns,
                           std::function<void (const juce::File&)> onChosen) override
    {
        questions.push_back ({ title, patterns, start, std::move (onChosen) });
    }
    void chooseFileToOpen (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                           std::function<void (const juce::File&)> onChosen) override
    {
        questions.push_back ({ title, patterns, folder, std::move (onChosen) });
    }
    void warn (const juce::String& title, const juce::String& message) override
    {
        warnings.add (title + ": " + message);
    }
    void showInFileBrowser (const juce::File& fileOrFolder) override { shown.add (fileOrFolder.getFullPathName()); }

    /** Answers the oldest open question. */
    void answer (const juce::File& target)
    {
        if (questions.empty())
            return ADD_FAILURE() << "no question is open";
        auto question = std::move (questions.front());
        questions.erase (questions.begin());
        question.onChosen (target);
    }

    std::vector<Question> questions;
    juce::StringArray warnings, shown;
};

/** Points TMPDIR at a folder of the test's own while it lives: the windows made meanwhile
    record there. */
class OwnTemporaryArea
{
public:
    OwnTemporaryArea()
    {
        if (const char* value = std::getenv ("TMPDIR"))
            saved = value;
        ::setenv ("TMPDIR", folder.path().c_str(), 1);
    }
    ~OwnTemporaryArea()
    {
        if (saved)
            ::setenv ("TMPDIR", saved->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    /** The user's private temporary folder inside it, where recordings go. */
    std::filesystem::path recordings() const { return folder.path() / ("vemra-" + std::to_string (::getuid())); }

    /** The names of the files in the recordings folder, sorted. */
    std::vector<std::string> recordingNames() const
    {
        std::vector<std::string> names;
        if (std::filesystem::is_directory (recordings()))
            for (const auto& entry : std::filesystem::directory_iterator (recordings()))
                names.push_back (entry.path().filename().string());
        std::sort (names.begin(), names.end());
        return names;
    }

    const TestSupport::TemporaryFolder folder { "vemra-transport" };

private:
    std::optional<std::string> saved;
};

/** The echo effect's library, built once per program. */
inline std::filesystem::path echoEffect() { return fixtureSound ("editor/fixtures/EchoEffect.cpp"); }

struct TransportWindow
{
    using Editor = Ui::PluginAudioProcessorEditor;

    explicit TransportWindow (int mode = Engine::PluginAudioProcessor::modeEffect)
        : processor (mode, [] (Engine::PluginAudioProcessor& p) { return new Editor (p); })
    {
        // As a host does: the rate and block size, then prepare.
        processor.setRateAndBufferSizeDetails (PacedAudioThread::sampleRate, PacedAudioThread::blockFrames);
        processor.prepareToPlay (PacedAudioThread::sampleRate, PacedAudioThread::blockFrames);
        editor.reset (dynamic_cast<Editor*> (processor.createEditorIfNeeded()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->timerCallback(); // the first tick sizes the window; the row shows at this size
        editor->setSize (640, 310);
        auto held = std::make_unique<HeldWindowDialogs>();
        dialogs = held.get();
        editor->setWindowDialogs (std::move (held));
    }

    ~TransportWindow()
    {
        audio.reset();
        editor.reset();
        processor.releaseResources();
    }

    bool loadEcho() { return editor->loadPlugin (echoEffect().string(), true); }

    /** Starts the host's audio thread on the processor. */
    PacedAudioThread& play (int capacity = 4000)
    {
        audio = std::make_unique<PacedAudioThread> (processor, capacity);
        return *audio;
    }

    juce::TextButton& button (Editor::TransportButton slot) { return editor->getTransportButton (slot); }

    /** Presses and releases the mouse over the button, then lets the messages it sent run.
        Returns the status bar's text as the press left it, before a message of the installer
        (which the window's first tick starts) can replace it. */
    juce::String click (Editor::TransportButton slot)
    {
        TestSupport::clickThroughPeer (*editor, button (slot));
        const auto shown = status();
        dispatchPendingMessages();
        return shown;
    }

    juce::String status() { return editor->getWorkspace().getStatusBar().getText(); }

    Engine::PluginAudioProcessor processor;
    std::unique_ptr<Editor> editor;
    HeldWindowDialogs* dialogs = nullptr;
    std::unique_ptr<PacedAudioThread> audio;
};

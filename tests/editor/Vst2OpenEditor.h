// Effect Belmor.so in the project's VST2 test host, running, with its editor open on a host
// window of its own; idled as a host does while a test waits for what the window shows.
#pragma once

#include "support/SoundCompiler.h"
#include "support/Vst2EditorWindow.h"
#include "support/Vst2TestHost.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace EditorTests
{
struct OpenEditor
{
    explicit OpenEditor (float sampleRate = 48000.0f)
    {
        host.open();
        host.setSampleRate (sampleRate);
        host.setBlockSize (256);
        host.resume();
        window = std::make_unique<TestSupport::Vst2EditorWindow> (host);
    }

    ~OpenEditor()
    {
        window.reset();
        host.close();
    }

    /** Idles the editor every 20 ms until the condition holds, at most `ticks` times. */
    bool idleUntil (const std::function<bool()>& condition, int ticks = 150)
    {
        for (int i = 0; i < ticks; ++i)
        {
            window->idle();
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    float leftOutputFor (float input)
    {
        const auto out = host.process ({ std::vector<float> (256, input), std::vector<float> (256, input) }, 256);
        return out[0][100];
    }

    TestSupport::Vst2TestHost host { TestSupport::binaryFolder() / "plugins" / "Effect Belmor.so" };
    std::unique_ptr<TestSupport::Vst2EditorWindow> window;
};
} // namespace EditorTests

// A stand-in mini-plugin host for processor tests: a small stateful effect whose output can
// be computed independently, with a graph, a console and debug samples as a mini-plugin
// hands them out. Everything it does on the audio thread is allocation-free.
#pragma once

#include "engine/hosts/NullPlugin.h"

#include <vemra/console.h>
#include <vemra/foreigngraph.h>
#include <vemra/graph.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class TestEffectHost final : public Engine::NullPlugin
{
public:
    TestEffectHost() : Engine::NullPlugin ("MyEffect", false, true) {}

    /** The effect: out = 0.5 x in + 0.25 x the previous input sample of the same channel. */
    struct Computation
    {
        float previous[2] {};
        float next (int channel, float in)
        {
            const float out = 0.5f * in + 0.25f * previous[channel];
            previous[channel] = in;
            return out;
        }
    };

    // Set by the test before processing.
    const char* printEachBlock = nullptr; // appended to the console by every process call
    bool plotEachBlock = false;           // adds a point to graph series 0 (marking it dirty)

    // Observed by the test.
    std::atomic<int> processCalls { 0 };
    float firstInputSample[2] {};
    float sampleRate = 0.0f;

    std::unique_ptr<vemra::Graph> graph = std::make_unique<vemra::Graph>();
    std::unique_ptr<vemra::Console> console = std::make_unique<vemra::Console>();
    std::vector<float> debugAudio = std::vector<float> (16384);

    bool process (const float** inputs, float** outputs, int numSamples) override
    {
        ++processCalls;
        firstInputSample[0] = inputs[0][0];
        firstInputSample[1] = inputs[1][0];

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                outputs[channel][i] = computation.next (channel, inputs[channel][i]);

        debugCount = numSamples < 16384 ? numSamples : 16384;
        for (int i = 0; i < debugCount; ++i)
            debugAudio[(size_t) i] = -inputs[0][i];

        if (printEachBlock != nullptr)
            *console += printEachBlock;
        if (plotEachBlock)
            (*graph)[0] += 1.0;
        return true;
    }

    /** As the real hosts do: a changed graph is copied into the destination and its flag
        cleared; an unchanged one is left alone. */
    int getDebugData (const float** audio, GraphDestination* g, vemra::Console** c) override
    {
        if (audio != nullptr)
            *audio = debugAudio.data();
        if (g != nullptr)
        {
            vemra::ForeignGraph drawn (graph.get());
            g->written = drawn.isActive() && drawn.isDirty();
            if (g->written)
            {
                drawn.copyTo (g->graph);
                drawn.setDirty (false);
            }
        }
        if (c != nullptr)
            *c = console.get();
        return debugCount;
    }

    void setSampleRate (float rate) override { sampleRate = rate; }
    bool isLoaded() override { return true; }
    /** A new mini-plugin: it has drawn nothing yet. */
    bool load (const char*, bool) override
    {
        graph->clear();
        graph->setDirty (false);
        return true;
    }
    bool reload() override { return true; }

private:
    Computation computation;
    int debugCount = 0;
};

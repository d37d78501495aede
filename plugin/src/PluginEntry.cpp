// The entry of a plug-in build: JUCE's VST2 wrapper asks for the processor here. Each
// plug-in target compiles this file with its own fixed mode and hands the processor the
// window it builds when the host opens the editor.
//
// Both exported entries, VSTPluginMain and the older main, are this file's: they call the
// wrapper's entry (which gives way to them, JuceVst2Wrapper.cpp), present the plug-in's own
// identity on the record it returns (Vst2Presentation) and stand in front of the wrapper's
// dispatcher, answering what the plug-in says of itself. When the host closes the editor or the
// plug-in, the window first closes the dialogs it opened, and a plug-in closed with its
// editor open has its editor closed first. The wrapper keeps an editor alive while any
// dialog is modal, and deletes an editor still open in effClose; there its own message
// thread already runs again and races the deletion of the editor's X window.
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "Vst2Presentation.h"

#include <atomic>
#include <map>
#include <mutex>

#ifndef VEMRA_BELMOR_MODE
 #error "each plug-in target defines its mode"
#endif

extern "C" Vst2::AEffect* vemraJuceVstPluginMain (Vst2::audioMasterCallback audioMaster);

namespace
{
// Set by createPluginFilter, which the wrapper's entry calls on the entry's thread.
thread_local Engine::PluginAudioProcessor* processorBeingCreated = nullptr;

std::atomic<Vst2::AEffectDispatcherProc> wrapperDispatcher { nullptr }; // the same for every instance

std::mutex processorsLock;
std::map<Vst2::AEffect*, Engine::PluginAudioProcessor*> processors;

Engine::PluginAudioProcessor* processorOf (Vst2::AEffect* effect)
{
    const std::lock_guard<std::mutex> lock (processorsLock);
    const auto found = processors.find (effect);
    return found != processors.end() ? found->second : nullptr;
}

Vst2::VstIntPtr dispatcher (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value,
                            void* ptr, float opt)
{
    const auto forward = wrapperDispatcher.load();
    if (Vst2Presentation::answers (opcode))
        return Vst2Presentation::answer (*effect, processorOf (effect), opcode, index, value, ptr);

    if (opcode == Vst2::effEditClose || opcode == Vst2::effClose)
    {
        // The window is only touched on the thread that runs it; a host that closes from
        // elsewhere leaves the wrapper to do what it can.
        auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        if (auto* processor = processorOf (effect);
            processor != nullptr && messages != nullptr && messages->isThisTheMessageThread())
        {
            if (auto* window = dynamic_cast<Ui::PluginAudioProcessorEditor*> (processor->getActiveEditor()))
            {
                window->closeDialogs();
                // A plug-in closed with its editor open: the wrapper deletes the editor safely
                // only when asked to close it, so it is asked first, as hosts usually do.
                if (opcode == Vst2::effClose)
                    forward (effect, Vst2::effEditClose, 0, 0, nullptr, 0.0f);
            }
        }
    }

    if (opcode == Vst2::effClose)
    {
        {
            const std::lock_guard<std::mutex> lock (processorsLock);
            processors.erase (effect);
        }
        // The processor goes here; the live session it held gives the original back on a
        // teardown thread, and the plug-in is closed only once it has (a host often exits
        // right after).
        const auto result = forward (effect, opcode, index, value, ptr, opt);
        Ui::LiveConnect::waitForTeardowns (120000);
        return result;
    }
    return forward (effect, opcode, index, value, ptr, opt);
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new Engine::PluginAudioProcessor (VEMRA_BELMOR_MODE, [] (Engine::PluginAudioProcessor& owner) {
        return new Ui::PluginAudioProcessorEditor (owner);
    });
    processorBeingCreated = processor;
    return processor;
}

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback audioMaster)
{
    processorBeingCreated = nullptr;
    auto* effect = vemraJuceVstPluginMain (audioMaster);
    if (effect == nullptr || processorBeingCreated == nullptr)
        return effect;

    {
        const std::lock_guard<std::mutex> lock (processorsLock);
        processors[effect] = processorBeingCreated;
    }
    // The processor built its mini-plugin host, and with it the identity cache, by now.
    Vst2Presentation::present (*effect);
    wrapperDispatcher.store (effect->dispatcher);
    effect->dispatcher = dispatcher;
    processorBeingCreated = nullptr;
    return effect;
}

// The older entry, which some hosts look for first. A function named main cannot be declared
// in C++, so it is named by its assembler label, as the wrapper's own is.
extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* vemraMainEntry (
    Vst2::audioMasterCallback audioMaster) __asm__("main");
extern "C" Vst2::AEffect* vemraMainEntry (Vst2::audioMasterCallback audioMaster) { return VSTPluginMain (audioMaster); }

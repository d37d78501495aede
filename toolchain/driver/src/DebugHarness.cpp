/*
 * Hosts a mini-plugin library for the line debugger and serves its audio blocks through shared
 * memory. parse accepts the "-host" arguments. run opens the shared block, loads the library by
 * its own path, and lets Hosted resolve its exports as a Sound, an effect or a synth and create
 * the instance under the crash guard; it then waits for block numbers. For each one, BlockServer
 * applies the block's events and controls, processes the shared slot's audio in place, writes the
 * controls back, copies debug audio, graph and console out, and signals the block's end. After a
 * fault the mini-plugin is never called again.
 */
#include "DebugHarness.h"

#include "engine/debug/DebugSharedMemory.h"
#include "platform/CrashGuard.h"
#include "platform/SharedMemory.h"

#include <miniplugin.h>
#include <plugin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace Toolchain
{
namespace
{
using DebugDataFunction = std::int32_t (*) (void*, const float**, std::int32_t*, vemra::Graph**, vemra::Console**);

// Prints on stderr with the driver's prefix and gives the exit code 1 for run to return.
int fail (const std::string& text)
{
    std::fprintf (stderr, "vemra: error: %s\n", text.c_str());
    return 1;
}

// dlsym gives null for an export the library lacks, so optional calls are tested for null before
// use.
template <typename Function>
Function lookUp (void* library, const char* name)
{
    return reinterpret_cast<Function> (::dlsym (library, name));
}

/** The note exports of a synth. */
struct NoteExports
{
    MiniPlugin::Note::StartFunction start = nullptr;
    MiniPlugin::Note::StopFunction stop = nullptr;
    MiniPlugin::Note::PitchWheelFunction pitchWheel = nullptr;
    MiniPlugin::Note::ControlChangeFunction controlChange = nullptr;
    MiniPlugin::Note::OnControlFunction onControl = nullptr;
    MiniPlugin::Note::OnPresetFunction onPreset = nullptr;
    MiniPlugin::Note::ProcessFunction process = nullptr;
};

/** The mini-plugin's exports, of any ABI, as one set of calls on its instance. */
struct Hosted
{
    // What createFunction returned; the instance-level calls take it as their first argument.
    void* instance = nullptr;
    // When isSynth is false as well, the library is an effect.
    bool isSound = false;
    bool isSynth = false;
    // Only a Sound sets it, from its own count clamped to 1 or 2; effects and synths keep 2.
    int channels = 2;
    NoteExports notes;

    MiniPlugin::Sound::DestroyFunction destroy = nullptr;
    MiniPlugin::Sound::OnControlFunction onControl = nullptr;
    MiniPlugin::Sound::OnPresetFunction onPreset = nullptr;
    MiniPlugin::Sound::ProcessFunction soundProcess = nullptr;
    MiniPlugin::Sound::ProcessWithInputFunction processWithInput = nullptr; // also the effect's process
    MiniPlugin::GetControlsFunction getControls = nullptr;
    DebugDataFunction getDebugData = nullptr;

    // The instance's parameter table; null only for a Sound without a getControls export.
    MiniPlugin::Parameters* controls = nullptr;

    // Tries the kinds in order (Sound, effect, synth) and keeps the first whose create export
    // exists. It returns false when none exists, or when the chosen kind lacks destroy or its
    // process call. getDebugData is looked up first, for every kind.
    bool resolve (void* library)
    {
        namespace Sound = MiniPlugin::Sound::Exports;
        getDebugData = lookUp<DebugDataFunction> (library, "getDebugData");

        if (auto create = Sound::soundCreate.find ([library] (const char* n) { return ::dlsym (library, n); }))
        {
            isSound = true;
            createFunction = create;
            destroy = lookUp<MiniPlugin::Sound::DestroyFunction> (library, Sound::soundDestroy.name);
            onControl = lookUp<MiniPlugin::Sound::OnControlFunction> (library, Sound::soundOnControl.name);
            onPreset = lookUp<MiniPlugin::Sound::OnPresetFunction> (library, Sound::soundOnPreset.name);
            soundProcess = lookUp<MiniPlugin::Sound::ProcessFunction> (library, Sound::soundProcess.name);
            processWithInput = lookUp<MiniPlugin::Sound::ProcessWithInputFunction> (library,
                                                                                    Sound::soundProcessWithInput.name);
            getControls = lookUp<MiniPlugin::GetControlsFunction> (library, Sound::getControls.name);
            numChannels = lookUp<MiniPlugin::Sound::GetNumChannelsFunction> (library, Sound::soundGetNumChannels.name);
            // A Sound needs at least one of its two process calls; process prefers
            // processWithInput when both exist.
            return destroy != nullptr && (soundProcess != nullptr || processWithInput != nullptr);
        }

        if (auto create = lookUp<MiniPlugin::Effect::CreateFunction> (library, "effectCreate"))
        {
            // Stored as a Sound's create, so create calls every kind the same way, with the rate.
            createFunction = reinterpret_cast<MiniPlugin::Sound::CreateFunction> (create);
            destroy = lookUp<MiniPlugin::Sound::DestroyFunction> (library, "effectDestroy");
            onControl = lookUp<MiniPlugin::Sound::OnControlFunction> (library, "effectOnControl");
            onPreset = lookUp<MiniPlugin::Sound::OnPresetFunction> (library, "effectOnPreset");
            processWithInput = lookUp<MiniPlugin::Sound::ProcessWithInputFunction> (library, "effectProcess");
            return destroy != nullptr && processWithInput != nullptr;
        }

        // A synth's own calls take the effect's shape; its notes are driven one by one.
        if (auto create = lookUp<MiniPlugin::Synth::CreateFunction> (library, "synthCreate"))
        {
            isSynth = true;
            createFunction = reinterpret_cast<MiniPlugin::Sound::CreateFunction> (create);
            destroy = lookUp<MiniPlugin::Sound::DestroyFunction> (library, "synthDestroy");
            onControl = lookUp<MiniPlugin::Sound::OnControlFunction> (library, "synthOnControl");
            onPreset = lookUp<MiniPlugin::Sound::OnPresetFunction> (library, "synthOnPreset");
            processWithInput = lookUp<MiniPlugin::Sound::ProcessWithInputFunction> (library, "synthProcess");
            notes.start = lookUp<MiniPlugin::Note::StartFunction> (library, "noteOnStart");
            notes.stop = lookUp<MiniPlugin::Note::StopFunction> (library, "noteOnStop");
            notes.pitchWheel = lookUp<MiniPlugin::Note::PitchWheelFunction> (library, "noteOnPitchWheel");
            notes.controlChange = lookUp<MiniPlugin::Note::ControlChangeFunction> (library, "noteOnControlChange");
            notes.onControl = lookUp<MiniPlugin::Note::OnControlFunction> (library, "noteOnControl");
            notes.onPreset = lookUp<MiniPlugin::Note::OnPresetFunction> (library, "noteOnPreset");
            notes.process = lookUp<MiniPlugin::Note::ProcessFunction> (library, "noteProcess");
            // The note exports are optional: a missing one only skips that kind of event.
            return destroy != nullptr && processWithInput != nullptr;
        }

        return false;
    }

    /** The synth's note object of a voice (0 to 31), or null. */
    MiniPlugin::Note* noteOf (std::uint32_t voice) const
    {
        // A voice at or beyond Debug::maxVoices, or any voice of a non-synth, gives null, and
        // applyNoteEvent drops the event.
        return isSynth && voice < (std::uint32_t) Debug::maxVoices
            ? static_cast<MiniPlugin::Synth*> (instance)->notes[voice]
            : nullptr;
    }

    // Needs a successful resolve first, since it calls createFunction. A Sound's controls and
    // channels come from its exports; for an effect or a synth, the controls are the parameters
    // member of its instance.
    bool create (float rate)
    {
        instance = createFunction (rate);
        if (instance == nullptr)
            return false;

        if (isSound)
        {
            controls = getControls != nullptr ? const_cast<MiniPlugin::Parameters*> (getControls (instance)) : nullptr;
            // A reported 0 becomes 1, and a 6 becomes 2.
            channels = numChannels != nullptr ? std::clamp<int> (numChannels (instance), 1, 2) : 2;
        }
        else if (isSynth)
        {
            controls = &static_cast<MiniPlugin::Synth*> (instance)->parameters;
        }
        else
        {
            controls = &static_cast<MiniPlugin::Effect*> (instance)->parameters;
        }
        return true;
    }

private:
    MiniPlugin::Sound::CreateFunction createFunction = nullptr;
    MiniPlugin::Sound::GetNumChannelsFunction numChannels = nullptr;
};

// Runs each block the wait loop hands it and keeps the crashed state across blocks. Its three
// scratch buffers live inside the object, which run allocates with make_unique.
class BlockServer
{
public:
    BlockServer (Debug::SharedMemory<Debug::State>& sharedBlock, Hosted& hostedSound)
        : block (sharedBlock), state (*sharedBlock.get()), hosted (hostedSound)
    {}

    void serve (std::uint32_t number)
    {
        // After one fault the mini-plugin is not called again, yet each block number is still
        // signalled as ended below.
        if (! crashed)
        {
            Platform::Fault fault;
            if (! Platform::CrashGuard::call ([this] { runBlock(); }, fault))
            {
                crashed = true;
                state.setFlags (Debug::exceptionFlag);
                std::fprintf (stderr, "Exception 0x%x in the mini-plugin: it is not called any more.\n", fault.code);
            }
        }

        block.signalEnd (number);
    }

private:
    int controlCount() const
    {
        // The shared control array has Debug::numControls entries, so a longer table is cut to
        // that count.
        return hosted.controls != nullptr ? (int) std::min<std::uint32_t> (hosted.controls->count, Debug::numControls)
                                          : 0;
    }

    void runBlock()
    {
        auto& slot = state.processAudio[state.getProcessAudioIndex()];
        // frames comes from the other process through shared memory, so it is clamped to
        // 0..Debug::maxFrames before any buffer is touched.
        const int frames = std::clamp (Debug::readShared (slot.frames), 0, Debug::maxFrames);

        // voiceSum starts at zero each block: renderVoice adds into it and the synth path reads
        // it.
        for (int channel = 0; channel < 2; ++channel)
            std::fill_n (voiceSum[channel], frames, 0.0f);

        const int count = state.getEventCount();
        for (int i = 0; i < count; ++i)
        {
            // A copy to read the arguments from; writes meant for the plug-in go to
            // state.events[i], which is passed on as shared.
            const auto record = state.events[i];
            switch ((Debug::EventKind) record.kind)
            {
                case Debug::EventKind::control:
                case Debug::EventKind::synthControl:
                    // Controls and presets go to the instance-level calls for every kind;
                    // arguments[1] holds the bits of a float.
                    if (hosted.onControl != nullptr)
                        hosted.onControl (hosted.instance, (std::int32_t) record.arguments[0],
                                          std::bit_cast<float> (record.arguments[1]));
                    break;
                case Debug::EventKind::preset:
                case Debug::EventKind::synthPreset:
                    if (hosted.onPreset != nullptr)
                        hosted.onPreset (hosted.instance, (std::int32_t) record.arguments[0]);
                    break;
                // Every other kind is a voice's event.
                default: applyNoteEvent (state.events[i], record, frames); break;
            }
        }

        // Events come first, then the controls whose shared value differs from the instance's,
        // then processing. Last, the instance's values are written back, so the shared controls
        // show what the mini-plugin holds.
        applyControls();
        process (slot, frames);
        returnControls();
        copyDebugData (frames);
    }

    /** A voice's event; a voice that ends clears its record's end mark for the plug-in: byte +16
        of a render, the third word of a stop. */
    void applyNoteEvent (Debug::EventRecord& shared, const Debug::EventRecord& record, int frames)
    {
        // arguments[0] names the voice for every note event.
        auto* note = hosted.noteOf (record.arguments[0]);
        if (note == nullptr)
            return;

        const auto& notes = hosted.notes;
        const auto second = record.arguments[1], third = record.arguments[2];
        switch ((Debug::EventKind) record.kind)
        {
            case Debug::EventKind::noteStart:
                if (notes.start != nullptr)
                    notes.start (note, (std::int32_t) second, std::bit_cast<float> (third));
                break;
            case Debug::EventKind::noteStop:
            {
                // Stays false when there is no stop export, so the third word is cleared in that
                // case as well.
                bool hasRelease = false;
                if (notes.stop != nullptr)
                    notes.stop (note, std::bit_cast<float> (second), &hasRelease);
                // A stop's third word, not byte +16, is what the plug-in reads as the end.
                if (! hasRelease)
                    shared.arguments[2] = 0;
                break;
            }
            case Debug::EventKind::pitchWheel:
                if (notes.pitchWheel != nullptr)
                    notes.pitchWheel (note, (std::int32_t) second);
                break;
            case Debug::EventKind::controller:
                if (notes.controlChange != nullptr)
                    notes.controlChange (note, (std::int32_t) second, (std::int32_t) third);
                break;
            case Debug::EventKind::noteControl:
                if (notes.onControl != nullptr)
                    notes.onControl (note, (std::int32_t) second, std::bit_cast<float> (third));
                break;
            case Debug::EventKind::notePreset:
                if (notes.onPreset != nullptr)
                    notes.onPreset (note, (std::int32_t) second);
                break;
            case Debug::EventKind::renderVoice:
                // Start and length are first cut to frames; renderVoice then cuts length to what
                // is left after start. Example: with frames 64, start 60 and length 10, it renders
                // 4 samples.
                if (! renderVoice (note, (int) std::min<std::uint32_t> (second, (std::uint32_t) frames),
                                   (int) std::min<std::uint32_t> (third, (std::uint32_t) frames), frames))
                    shared.more[0] = 0;
                break;
            default: break;
        }
    }

    /** Adds the note's samples to the voices' sum from start on; false when it ended. */
    bool renderVoice (MiniPlugin::Note* note, int start, int length, int frames)
    {
        // No noteProcess, or nothing left to render, counts as continuing, so the end mark is
        // kept.
        length = std::min (length, frames - start);
        if (hosted.notes.process == nullptr || length <= 0)
            return true;

        for (int channel = 0; channel < 2; ++channel)
            std::fill_n (voice[channel], length, 0.0f);

        float* channels[2] = { voice[0], voice[1] };
        bool shouldContinue = false;
        // The note renders into the zeroed voice buffers, which are then added into voiceSum from
        // start on.
        hosted.notes.process (note, channels, length, &shouldContinue);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                voiceSum[channel][start + i] += voice[channel][i];
        return shouldContinue;
    }

    void applyControls()
    {
        // Without an onControl export the shared values are never applied, yet returnControls
        // still overwrites them.
        if (hosted.onControl == nullptr)
            return;

        for (int i = 0; i < controlCount(); ++i)
        {
            const float value = Debug::readShared (state.controls[i]);
            // Only finite values that differ from the instance's own lead to a call, so an
            // unchanged control makes no call.
            if (std::isfinite (value) && value != hosted.controls->items[i].value)
                hosted.onControl (hosted.instance, i, value);
        }
    }

    void returnControls()
    {
        for (int i = 0; i < controlCount(); ++i)
            state.controls[i] = hosted.controls->items[i].value;
    }

    void process (Debug::ProcessAudio& slot, int frames)
    {
        // Outputs are written over the slot's channels in place.
        float* outputs[2] = { slot.channels[0], slot.channels[1] };

        if (hosted.isSynth)
        {
            // The synth's own process runs over the voices it rendered, on top of its input.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < frames; ++i)
                    voiceSum[channel][i] += slot.channels[channel][i];
            const float* inputs[2] = { voiceSum[0], voiceSum[1] };
            // resolve required processWithInput for a synth, so it is called without a test.
            hosted.processWithInput (hosted.instance, inputs, outputs, frames);
            return;
        }

        if (! hosted.isSound)
        {
            // An effect gets the slot's channels as both input and output.
            const float* inputs[2] = { slot.channels[0], slot.channels[1] };
            hosted.processWithInput (hosted.instance, inputs, outputs, frames);
            return;
        }

        // A Sound writes its own channels; a mono one is heard on both.
        std::copy_n (slot.channels[0], frames, input[0]);
        std::copy_n (slot.channels[1], frames, input[1]);
        // input holds a copy of the slot, so the outputs written into the slot cannot overwrite
        // what the Sound reads.
        const float* inputs[2] = { input[0], input[1] };

        if (hosted.processWithInput != nullptr)
            hosted.processWithInput (hosted.instance, inputs, outputs, frames);
        else
            hosted.soundProcess (hosted.instance, outputs, frames);

        if (hosted.channels == 1)
            std::copy_n (slot.channels[0], frames, slot.channels[1]);
    }

    void copyDebugData (int frames)
    {
        // Without this export, the shared debug areas keep whatever they last held.
        if (hosted.getDebugData == nullptr)
            return;

        const float* audio = nullptr;
        std::int32_t size = 0;
        vemra::Graph* graph = nullptr;
        vemra::Console* console = nullptr;
        hosted.getDebugData (hosted.instance, &audio, &size, &graph, &console);

        // The record named by the State's current debug-audio index.
        auto& debugRecord = state.debugAudio[state.getDebugAudioIndex()];
        // The audio copied is the smallest of the reported size, the block's frames and
        // Debug::maxFrames; a null or empty buffer copies nothing.
        if (audio != nullptr && size > 0)
            std::copy_n (audio, std::min<int> ({ size, frames, Debug::maxFrames }), debugRecord.samples);

        // The memcpy calls below rely on both structs having exactly the sizes the shared State
        // reserves.
        static_assert (sizeof (vemra::Graph) == Debug::graphBytes && sizeof (vemra::Console) == Debug::consoleBytes);

        // The graph crosses only when it changed: it is 2.8 MB. Its bytes cross as they are;
        // the plug-in keeps its own table pointers when it copies them out (State::copyGraph).
        if (graph != nullptr && graph->isDirty())
        {
            std::memcpy (state.graph, static_cast<const void*> (graph), sizeof (vemra::Graph));
            graph->setDirty (false);
        }
        else
        {
            // When unchanged, one byte near the end of the shared graph is zeroed in place of the
            // whole copy.
            state.graph[Debug::graphBytes - 8] = 0;
        }

        // Each text crosses once: the plug-in appends what it finds to its console.
        if (console != nullptr && console->length > 0)
        {
            std::memcpy (state.console, console, sizeof (vemra::Console));
            console->clear();
        }
        else
        {
            // With no new text, a zero 32-bit word at a fixed offset of the shared console takes
            // the place of the copy.
            const std::int32_t none = 0;
            std::memcpy (state.console + 16'388, &none, sizeof (none));
        }
    }

    Debug::SharedMemory<Debug::State>& block;
    Debug::State& state;
    Hosted& hosted;
    // Set at the first fault and never cleared.
    bool crashed = false;
    // Scratch buffers, each two channels of the largest block; input holds a Sound's copied input.
    float input[2][Debug::maxFrames] {};
    float voiceSum[2][Debug::maxFrames] {}; // a synth's voices of the block
    float voice[2][Debug::maxFrames] {};
};
} // namespace

// Accepts exactly "-host", a block name, a library path and a rate, with neither name empty. The
// rate must parse in full, be finite and lie between 1000 and 1000000. Example: "48000" passes,
// while "48k" fails because *end is 'k'.
std::optional<DebugHarness::Options> DebugHarness::parse (const std::vector<std::string>& arguments)
{
    if (arguments.size() != 4 || arguments[0] != "-host" || arguments[1].empty() || arguments[2].empty())
        return std::nullopt;

    char* end = nullptr;
    const double rate = std::strtod (arguments[3].c_str(), &end);
    if (end == arguments[3].c_str() || *end != 0 || ! std::isfinite (rate) || rate < 1000.0 || rate > 1'000'000.0)
        return std::nullopt;

    return Options { arguments[1], arguments[2], rate };
}

int DebugHarness::run (const Options& options)
{
    // The harness serves one plug-in through its debugger: when they are gone, so is it.
    const auto parent = ::getppid();
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);
    // Checked after prctl: a parent that ended before the call sends no signal, and a changed
    // parent id shows it is already gone.
    if (::getppid() != parent)
        return 1;

    Debug::SharedMemory<Debug::State> block (options.blockName);
    if (! block.open())
        return fail ("Could not open the debugger's block " + options.blockName + ": " + block.getError());

    // Both peers hold it now; nobody else needs to find it, and nothing is left behind
    // whichever of them ends first.
    Platform::SharedMemory::removeName (options.blockName);

    // The file itself, by its own path: the debugger's breakpoints name its source files,
    // which a private copy's debug information would hide.
    void* library = ::dlopen (options.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* error = ::dlerror();
        return fail ("Could not load " + options.library + ": " + (error != nullptr ? error : "unknown error"));
    }

    Hosted hosted;
    if (! hosted.resolve (library))
        return fail (options.library + " is neither an effect, a synth nor a Sound");

    // Installed before the first call into the library, since create already runs under the guard.
    Platform::CrashGuard::install();
    Platform::CrashGuard::prepareThread();

    Platform::Fault fault;
    bool created = false;
    // A fault during create and a null instance both end the harness.
    if (! Platform::CrashGuard::call ([&] { created = hosted.create ((float) options.sampleRate); }, fault)
        || ! created)
        return fail ("Could not create the sound of " + options.library);

    std::printf ("Debugging: %s\n", options.library.c_str());
    // Flushed so the line goes out at once, even when stdout is buffered.
    std::fflush (stdout);

    auto server = std::make_unique<BlockServer> (block, hosted);
    // The wait starts from the start number the block holds now.
    std::uint32_t last = Debug::readShared (block.get()->processStart);
    for (;;)
    {
        // When no number comes within a second, the parent is checked: a changed parent id ends
        // the harness with 0, and otherwise it waits again.
        const auto number = block.waitForStart (last, std::chrono::steady_clock::now() + std::chrono::seconds (1));
        if (! number)
        {
            if (::getppid() != parent)
                return 0;
            continue;
        }

        // Each served number becomes the one the next wait starts from.
        last = *number;
        server->serve (last);
    }
}
} // namespace Toolchain

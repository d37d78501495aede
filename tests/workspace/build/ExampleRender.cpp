/*
 * Loads a built mini-plugin library and drives it as a host would, to list its controls and
 * presets and to render audio from it. Each public call wraps an unguarded twin in a crash guard,
 * so a fault inside the library becomes a text in the result instead of ending the process. Each
 * unguarded call makes a fresh instance, uses it and destroys it, so no plugin state passes from
 * one call to the next. The instance comes from the Sound library wrapper or from symbols looked
 * up in the module. Renders step through fixed blocks, feed a cached per-channel test signal or a
 * scripted note phrase, and copy the output into two channels.
 */
#include "ExampleRender.h"

#include "platform/CrashGuard.h"

#include <miniplugin.hpp>
#include <plugin.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace WorkspaceTest
{
namespace
{
// Every render steps in blocks of this many frames, and control presses, note events and reported
// failures are all timed in these block indices.
constexpr int blockSize = 64;
// Render lengths per kind, in seconds; the effect's length is also the test signal's, so an effect
// hears the whole signal.
constexpr int effectSeconds = 3;
constexpr int soundSeconds = 2;
constexpr int synthSeconds = 3;

// Controls and presets are read from an instance made at this rate.
constexpr float listingRate = 44100.0f;

// Rounds to the nearest frame: at 44100 Hz, 0.002 s is 88.2 frames and gives 88, and 0.1 s gives
// 4410.
int samplesOf (double seconds, float rate) { return (int) std::lround (seconds * rate); }

// Seeds the random state that the library's noise and random() draw from (the process's
// own, shared with every library loaded), after the instance's constructors have run: some
// seed it from the clock as they are made.
void seedRandomState() { std::srand (1); }

// Four bursts of white noise (0 to 1 s), a logarithmic sine sweep from 40 Hz to 16 kHz
// (1 to 2.5 s) and silence: transients, every frequency, and room for a tail. Both
// channels hear the same sweep but their own noise, so a stereo effect's channels differ.
std::vector<float> makeTestSignal (int channel, float rate)
{
    // At 44100 Hz the signal is 132300 frames, so the sweep ending at 2.5 s leaves 0.5 s of
    // silence.
    std::vector<float> signal ((size_t) samplesOf (effectSeconds, rate), 0.0f);
    // A seed per channel makes each channel's noise differ yet repeat from run to run; this
    // generator is separate from the process random state the library uses.
    std::uint32_t state = 0x9e3779b9u + (std::uint32_t) channel * 0x85ebca6bu;
    const int burst = samplesOf (0.1, rate), edge = samplesOf (0.002, rate);

    for (int b = 0; b < 4; ++b)
    {
        // Bursts start a quarter second apart, at 44100 Hz on frames 0, 11025, 22050 and 33075,
        // each 4410 frames long, so they never overlap.
        const int start = samplesOf (0.25 * b, rate);

        for (int i = 0; i < burst; ++i)
        {
            // Advances a linear congruential state, which wraps modulo 2^32 as unsigned arithmetic
            // does.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 give a value in [0, 1), and subtracting 0.5 centres
            // the noise on zero.
            const float noise = (float) (state >> 8) / (float) (1u << 24) - 0.5f;
            // Distance to the nearer end of the burst; within edge frames of either end a
            // raised-cosine fade rises from 0 to 1, so no burst starts or stops with a click.
            const int fromEdge = std::min (i, burst - 1 - i);
            const float fade = fromEdge < edge
                ? 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * fromEdge / edge)
                : 1.0f;
            signal[(size_t) (start + i)] = noise * fade;
        }
    }

    const double from = 40.0, to = 16000.0, length = 1.5;
    // At 44100 Hz the sweep covers frames 44100 to 110249, well inside the buffer.
    const int start = samplesOf (1.0, rate), count = samplesOf (length, rate);
    // The phase integrates a frequency of from * exp(t * k / length), which is 40 Hz at t = 0 and
    // from * to / from = 16 kHz at t = 1.5 s.
    const double k = std::log (to / from);

    for (int i = 0; i < count; ++i)
    {
        const double t = i / (double) rate;
        const double phase = 2.0 * juce::MathConstants<double>::pi * from * length / k
            * (std::exp (t * k / length) - 1.0);
        const int fromEdge = std::min (i, count - 1 - i);
        const double fade = fromEdge < edge ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * fromEdge / edge)
                                            : 1.0;
        // Half amplitude, with the same raised-cosine fade at both ends as the bursts.
        signal[(size_t) (start + i)] = (float) (0.5 * fade * std::sin (phase));
    }

    return signal;
}

// A phrase of our own: a rising fifth, a major chord held, and a high note, each released,
// with a second of silence after the last for the releases.
struct ScriptedNote
{
    // Note number passed to noteOnStart and matched at note-off to find the voice to stop.
    int pitch;
    // Start and release times in seconds, turned into block indices as samplesOf (time, rate) /
    // blockSize.
    double on, off;
};

// The three chord notes share their times, so they fall in the same block and take three separate
// voices: at 44100 Hz they start in block 620 and stop in block 1171.
constexpr ScriptedNote phrase[] = { { 48, 0.0, 0.4 }, { 55, 0.45, 0.85 }, { 60, 0.9, 1.7 },
                                    { 64, 0.9, 1.7 }, { 67, 0.9, 1.7 },   { 72, 1.8, 2.0 } };
constexpr float phraseVelocity = 0.8f;
} // namespace

//==============================================================================
struct ExampleRenderer::Exports
{
    // Set only for effect and synth kinds; for a Sound it stays null, and find then returns null
    // for every name.
    std::shared_ptr<MiniPlugin::Sound::Module> module;
    // Used only when the kind is a Sound.
    MiniPlugin::Sound::Library sound;

    // The caller supplies the function type the symbol is cast to; with no module the result is
    // null, and each caller tests for null before calling.
    template <typename Function>
    Function find (const char* name) const
    {
        return module != nullptr ? reinterpret_cast<Function> (module->find (name)) : nullptr;
    }
};

// The reason a load fails is left in error for loadError(); for effects and synths,
// renderUnguarded also reports it when the exports are missing.
ExampleRenderer::ExampleRenderer (const std::filesystem::path& library, ExampleSound::Kind kindToRender)
    : exports (std::make_unique<Exports>()), kind (kindToRender)
{
    if (kind == ExampleSound::Kind::sound)
        exports->sound.load (library, &error);
    else
        exports->module = MiniPlugin::Sound::Module::open (library, error);
}

ExampleRenderer::~ExampleRenderer() = default;

std::vector<MiniPlugin::Parameter> ExampleRenderer::controlsUnguarded() const
{
    std::vector<MiniPlugin::Parameter> list;
    // Copies at most MAX_PARAMETERS entries, and nothing for a null record; push_back copies each
    // Parameter, so the list stays valid after the instance is destroyed.
    const auto copy = [&list] (const MiniPlugin::Parameters* record) {
        for (std::uint32_t i = 0; record != nullptr && i < std::min (record->count, MiniPlugin::MAX_PARAMETERS); ++i)
            list.push_back (record->items[i]);
    };

    if (kind == ExampleSound::Kind::sound)
    {
        auto instance = exports->sound.create (listingRate);
        copy (instance.controls());
        return list;
    }

    // The create and destroy symbols depend on the kind, but getControls is one shared export that
    // takes the instance.
    const auto create = exports->find<void* (*) (float)> (kind == ExampleSound::Kind::synth ? "synthCreate"
                                                                                            : "effectCreate");
    const auto destroy = exports->find<void (*) (void*)> (kind == ExampleSound::Kind::synth ? "synthDestroy"
                                                                                            : "effectDestroy");
    const auto getControls = exports->find<MiniPlugin::GetControlsFunction> ("getControls");

    // If any export is missing, the list comes back empty and no instance is made.
    if (create == nullptr || destroy == nullptr || getControls == nullptr)
        return list;

    if (auto* instance = create (listingRate))
    {
        copy (getControls (instance));
        destroy (instance);
    }

    return list;
}

std::vector<std::string> ExampleRenderer::presetNamesUnguarded() const
{
    std::vector<std::string> names;

    if (kind == ExampleSound::Kind::sound)
    {
        auto instance = exports->sound.create (listingRate);
        // At most 128 names are read, whatever count the instance reports.
        for (int i = 0; i < std::min (instance.presetCount(), 128); ++i)
            names.push_back (instance.presetName (i));
        return names;
    }

    const bool synth = kind == ExampleSound::Kind::synth;
    const auto create = exports->find<void* (*) (float)> (synth ? "synthCreate" : "effectCreate");
    const auto destroy = exports->find<void (*) (void*)> (synth ? "synthDestroy" : "effectDestroy");

    if (create == nullptr || destroy == nullptr)
        return names;

    if (auto* instance = create (listingRate))
    {
        // The preset table is read straight from the created object, and each name is copied into
        // a std::string before the instance is destroyed.
        const auto& presets = static_cast<MiniPlugin::Effect*> (instance)->presets;
        for (std::uint32_t i = 0; i < std::min (presets.count, 128u); ++i)
            names.push_back (presets.items[i].name.c_str());
        destroy (instance);
    }

    return names;
}

ExampleAudio ExampleRenderer::renderUnguarded (const ControlSetting& setting, const RenderConditions& conditions) const
{
    ExampleAudio audio;
    const float rate = conditions.sampleRate;
    audio.sampleRate = rate;
    // At 44100 Hz a Sound gets 88200 frames, and an effect or synth gets 132300.
    const int length = samplesOf (kind == ExampleSound::Kind::sound       ? soundSeconds
                                      : kind == ExampleSound::Kind::synth ? synthSeconds
                                                                          : effectSeconds,
                                  rate);
    for (auto& channel : audio.channels)
        channel.assign ((size_t) length, 0.0f);

    // The press lands halfway through, rounded down to a whole block: 132300 / 2 / 64 gives block
    // 1033, and the release with 0 follows in block 1034.
    const int pressBlock = length / 2 / blockSize;
    // A plain setting is applied once in block 0, and a button gets a press and a release; an
    // index below 0 touches no control.
    const auto controlAt = [&] (int block, auto&& apply) {
        if (setting.index < 0)
            return;
        if (! setting.press && block == 0)
            apply (setting.index, setting.value);
        else if (setting.press && block == pressBlock)
            apply (setting.index, setting.value);
        else if (setting.press && block == pressBlock + 1)
            apply (setting.index, 0.0f);
    };
    // Only the first failure is kept, so the reported block is where things first went wrong.
    const auto failed = [&audio] (const std::string& call, int block) {
        if (audio.fault.empty())
            audio.fault = call + " failed in block " + std::to_string (block);
    };

    // Three input and three output channels are handed over, but only two are filled and read, and
    // the third input stays zero.
    std::array<std::vector<float>, 3> in, out;
    for (auto& channel : in)
        channel.assign (blockSize, 0.0f);
    for (auto& channel : out)
        channel.assign (blockSize, 0.0f);
    const float* inputs[3] = { in[0].data(), in[1].data(), in[2].data() };
    float* outputs[3] = { out[0].data(), out[1].data(), out[2].data() };

    // These references into the cache stay valid, because std::map never moves its elements on
    // insert.
    const std::vector<float>* testSignal[2] = { &exampleTestSignal (0, rate), &exampleTestSignal (1, rate) };
    const auto fillInput = [&] (int start, int count) {
        for (int c = 0; c < 2; ++c)
        {
            const auto& signal = *testSignal[c];
            for (int i = 0; i < count; ++i)
                in[(size_t) c][(size_t) i] = start + i < (int) signal.size() ? signal[(size_t) (start + i)] : 0.0f;
        }
    };
    // A mono output (channels == 1) is copied from channel 0 into both kept channels; otherwise
    // channel c goes to channel c.
    const auto keepOutput = [&] (int start, int count, int channels) {
        for (int c = 0; c < 2; ++c)
            std::copy_n (out[(size_t) (channels == 1 ? 0 : c)].begin(), count, audio.channels[c].begin() + start);
    };

    if (kind == ExampleSound::Kind::sound)
    {
        auto instance = exports->sound.create (rate, &audio.fault);
        // With no instance, the zeroed buffers are returned as they are.
        if (! instance)
            return audio;
        seedRandomState();

        for (int start = 0, block = 0; start < length; start += blockSize, ++block)
        {
            const int count = std::min (blockSize, length - start);
            // The preset is chosen before the control in the same block, so a control set in block
            // 0 overrides the preset's value for it.
            if (block == 0 && setting.preset >= 0 && instance.setPreset (setting.preset) != 0)
                failed ("soundOnPreset", block);
            controlAt (block, [&] (int index, float value) {
                if (instance.setControl (index, value) != 0)
                    failed ("soundOnControl", block);
            });
            fillInput (start, count);
            if (instance.processWithInput (inputs, outputs, count) != 0)
                failed ("soundProcessWithInput", block);
            keepOutput (start, count, instance.channels());
        }

        return audio;
    }

    const bool synth = kind == ExampleSound::Kind::synth;
    const auto prefix = std::string (synth ? "synth" : "effect");
    const auto create = exports->find<void* (*) (float)> ((prefix + "Create").c_str());
    const auto destroy = exports->find<void (*) (void*)> ((prefix + "Destroy").c_str());
    const auto onControl = exports->find<std::int32_t (*) (void*, std::int32_t, float)> (
        (prefix + "OnControl").c_str());
    const auto process = exports->find<std::int32_t (*) (void*, const float**, float**, std::int32_t)> (
        (prefix + "Process").c_str());
    const auto onPreset = exports->find<std::int32_t (*) (void*, std::int32_t)> ((prefix + "OnPreset").c_str());

    // All five entry points must exist, and a load error, when there is one, is reported instead
    // of the general message.
    if (create == nullptr || destroy == nullptr || onControl == nullptr || onPreset == nullptr || process == nullptr)
    {
        audio.fault = error.empty() ? "the library lacks the " + prefix + " exports" : error;
        return audio;
    }

    void* instance = create (rate);
    if (instance == nullptr)
    {
        audio.fault = prefix + "Create returned no object";
        return audio;
    }
    seedRandomState();

    // As the effect and synth hosts choose a preset: its values go to the controls first, then
    // the sound hears of the choice.
    if (setting.preset >= 0)
    {
        // Up to 128 of the preset's values are sent as control changes at their indices before
        // onPreset is called, and any failure is charged to block 0.
        const auto& preset = static_cast<MiniPlugin::Effect*> (instance)->presets.items[setting.preset];
        for (std::uint32_t i = 0; i < std::min (preset.values.count, 128u); ++i)
            if (onControl (instance, (std::int32_t) i, preset.values.items[i]) != 0)
                failed (prefix + "OnControl", 0);
        if (onPreset (instance, setting.preset) != 0)
            failed (prefix + "OnPreset", 0);
    }

    if (! synth)
    {
        for (int start = 0, block = 0; start < length; start += blockSize, ++block)
        {
            const int count = std::min (blockSize, length - start);
            controlAt (block, [&] (int index, float value) {
                if (onControl (instance, index, value) != 0)
                    failed ("effectOnControl", block);
            });
            fillInput (start, count);
            if (process (instance, inputs, outputs, count) != 0)
                failed ("effectProcess", block);
            // Effects always keep both output channels as they are.
            keepOutput (start, count, 2);
        }

        destroy (instance);
        return audio;
    }

    // The synth host's part: a free note object for each note-on, every sounding note
    // rendered into its own buffer and mixed, and the mix handed to the synth's own step.
    const auto noteOnStart = exports->find<std::int32_t (*) (MiniPlugin::Note*, std::int32_t, float)> ("noteOnStart");
    const auto noteOnStop = exports->find<std::int32_t (*) (MiniPlugin::Note*, float, bool*)> ("noteOnStop");
    const auto noteProcess = exports->find<std::int32_t (*) (MiniPlugin::Note*, float**, std::int32_t, bool*)> (
        "noteProcess");

    if (noteOnStart == nullptr || noteOnStop == nullptr || noteProcess == nullptr)
    {
        destroy (instance);
        audio.fault = "the library lacks the note exports";
        return audio;
    }

    auto* object = static_cast<MiniPlugin::Synth*> (instance);
    // The host's view of a note slot: the pitch it plays and whether it still makes sound. After a
    // note-off the pitch is -1, but sounding may stay true while a release runs.
    struct Voice
    {
        int pitch = -1;
        bool sounding = false;
    };
    // One slot per entry of the synth's notes array, and a slot is used only where that entry is
    // non-null.
    std::array<Voice, 128> voices {};
    std::array<std::vector<float>, 2> note;
    for (auto& channel : note)
        channel.assign (blockSize, 0.0f);
    float* noteOutputs[2] = { note[0].data(), note[1].data() };

    // Past the phrase's length the notes are only followed (nothing is kept) until they end.
    const int followed = length + samplesOf (conditions.followNotesFor, rate);
    const auto anySounding = [&voices] {
        return std::any_of (voices.begin(), voices.end(), [] (const Voice& voice) { return voice.sounding; });
    };

    // The loop covers the whole length, then goes on only while some voice still sounds and
    // followed has not been reached.
    for (int start = 0, block = 0; start < length || (start < followed && anySounding()); start += blockSize, ++block)
    {
        // Past length every block is a full blockSize, since nothing there is kept.
        const int count = std::min (blockSize, start < length ? length - start : blockSize);
        controlAt (block, [&] (int index, float value) {
            if (onControl (instance, index, value) != 0)
                failed ("synthOnControl", block);
        });

        // For each event the release is checked before the start, in phrase order, so chord notes
        // starting together take successive free slots.
        for (const auto& event : phrase)
        {
            if (samplesOf (event.off, rate) / blockSize == block)
                for (size_t v = 0; v < voices.size(); ++v)
                    if (voices[v].sounding && voices[v].pitch == event.pitch)
                    {
                        bool releases = false;
                        if (noteOnStop (object->notes[v], 0.0f, &releases) != 0)
                            failed ("noteOnStop", block);
                        // Clearing the pitch keeps a later note-off of the same pitch from
                        // stopping a slot that is already releasing.
                        voices[v].pitch = -1;
                        // A slot whose release still sounds stays busy, and is not reused until
                        // noteProcess reports that it has ended.
                        voices[v].sounding = releases;
                    }

            // Takes the first slot that exists and is silent, and break keeps one note from
            // filling several slots; with no free slot the note is dropped.
            if (samplesOf (event.on, rate) / blockSize == block)
                for (size_t v = 0; v < voices.size(); ++v)
                    if (object->notes[v] != nullptr && ! voices[v].sounding)
                    {
                        if (noteOnStart (object->notes[v], event.pitch, phraseVelocity) != 0)
                            failed ("noteOnStart", block);
                        voices[v] = { event.pitch, true };
                        break;
                    }
        }

        // The synth's input is rebuilt each block as the sum of its sounding notes.
        for (int c = 0; c < 2; ++c)
            std::fill_n (in[(size_t) c].begin(), count, 0.0f);

        for (size_t v = 0; v < voices.size(); ++v)
        {
            if (! voices[v].sounding)
                continue;

            // C++-mode notes add into what they are given; the adapter's notes write.
            for (auto& channel : note)
                std::fill_n (channel.begin(), count, 0.0f);

            bool keepsSounding = false;
            if (noteProcess (object->notes[v], noteOutputs, count, &keepsSounding) != 0)
                failed ("noteProcess", block);
            // A note that reports it has ended frees its slot for later note-ons and stops holding
            // the loop open.
            voices[v].sounding = keepsSounding;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                    in[(size_t) c][(size_t) i] += note[(size_t) c][(size_t) i];
        }

        if (process (instance, inputs, outputs, count) != 0)
            failed ("synthProcess", block);
        // Frames past length are still processed so the notes advance, but they are not kept.
        if (start < length)
            keepOutput (start, count, 2);
    }

    // Counts the slots still sounding when the loop stopped; the count is above zero only when
    // followed was reached first.
    audio.notesStillSounding = (int) std::count_if (voices.begin(), voices.end(),
                                                    [] (const Voice& voice) { return voice.sounding; });
    destroy (instance);
    return audio;
}

//==============================================================================
// A fault inside an example fails that example's case, naming it, instead of ending the
// whole run: every call into a library runs under the plug-ins' own crash guard.
namespace
{
// Runs the function under the crash guard and returns true when it completes; otherwise it writes
// a description of what was caught into fault and returns false.
template <typename Function>
bool runGuarded (Function&& function, std::string& fault)
{
    // Installing the guard and preparing the thread happen before every guarded call, on the
    // thread that makes the call.
    Platform::CrashGuard::install();
    Platform::CrashGuard::prepareThread();

    Platform::Fault caught;
    if (Platform::CrashGuard::call (function, caught))
        return true;

    // snprintf cuts the message to fit the 160-byte buffer and always ends it with a terminator.
    char text[160];
    if (caught.isCppException())
        std::snprintf (text, sizeof (text), "a C++ exception escaped the mini-plugin");
    else
        std::snprintf (text, sizeof (text), "the mini-plugin faulted (signal %d, instruction 0x%llx, address 0x%llx)",
                       caught.signal, (unsigned long long) caught.instruction, (unsigned long long) caught.accessed);
    fault = text;
    return false;
}
} // namespace

std::vector<MiniPlugin::Parameter> ExampleRenderer::controls (std::string& fault) const
{
    std::vector<MiniPlugin::Parameter> list;
    // On a fault the assignment never happens, so the list comes back empty with the reason in
    // fault.
    runGuarded ([&] { list = controlsUnguarded(); }, fault);
    return list;
}

std::vector<std::string> ExampleRenderer::presetNames (std::string& fault) const
{
    std::vector<std::string> names;
    runGuarded ([&] { names = presetNamesUnguarded(); }, fault);
    return names;
}

ExampleAudio ExampleRenderer::render (const ControlSetting& setting, const RenderConditions& conditions) const
{
    ExampleAudio audio;
    std::string fault;
    // On a fault the assignment is skipped, so the audio stays default-made, with no frames and
    // only its fault set.
    if (! runGuarded ([&] { audio = renderUnguarded (setting, conditions); }, fault))
        audio.fault = fault;
    return audio;
}

const std::vector<float>& exampleTestSignal (int channel, float sampleRate)
{
    // The cache lasts for the whole process and is shared by every renderer; the lock lets several
    // threads ask at once while each signal is built once.
    static std::mutex lock;
    static std::map<std::pair<int, float>, std::vector<float>> signals;

    const std::lock_guard<std::mutex> hold (lock);
    // Any non-zero channel maps to 1, so at most two signals exist per rate.
    const auto key = std::make_pair (channel != 0 ? 1 : 0, sampleRate);
    auto found = signals.find (key);
    if (found == signals.end())
        found = signals.emplace (key, makeTestSignal (key.first, sampleRate)).first;
    return found->second;
}

bool writeExampleWav (const ExampleAudio& audio, const std::filesystem::path& file)
{
    std::filesystem::create_directories (file.parent_path());
    const juce::File target (file.string());
    // An old file is removed first, since a juce::FileOutputStream opened on an existing file
    // writes after its end.
    target.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (target);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), (double) audio.sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    const float* channels[2] = { audio.channels[0].data(), audio.channels[1].data() };
    // Writes length() frames from both channels and returns whether the writer succeeded.
    return writer->writeFromFloatArrays (channels, 2, audio.length());
}
} // namespace WorkspaceTest

/*
 * Loads a plug-in's shared object, finds its entry, and creates the plug-in with a callback that
 * reaches this host. The constructor names the host in a thread_local while the entry runs, then
 * stores it in the record's resvd1, so hostCallback can find its host before and after the record
 * exists. Each call the plug-in makes on the host goes through hostCallback into answer, which
 * records window-size requests and outgoing MIDI. Calls made on the plug-in go through dispatch or
 * liveEffect, which throw once close() has cleared the record.
 */
#include "support/Vst2TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <limits>
#include <stdexcept>

namespace TestSupport
{
namespace
{
// The host a callback belongs to while its plug-in's entry runs; the record's resvd1 (the
// host's own field) takes over once the entry has returned.
thread_local Vst2TestHost* hostBeingCreated = nullptr;

// Plug-ins often write past the documented name lengths (JUCE's wrapper writes up to 65
// bytes), so name buffers are generous.
constexpr size_t nameBufferSize = 256;

// Chunks beyond this are taken to be a broken answer rather than state.
constexpr Vst2::VstIntPtr largestChunk = 256 * 1024 * 1024;

using EntryFunction = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

// With vstPluginMainOrMain it tries VSTPluginMain and falls back to main. With vstPluginMain it
// returns that symbol even when it is null. With main it looks up main alone.
EntryFunction findEntry (void* library, Vst2TestHost::Entry entry)
{
    auto find = [library] (const char* name) { return reinterpret_cast<EntryFunction> (::dlsym (library, name)); };

    if (entry == Vst2TestHost::Entry::main)
        return find ("main");

    auto vstPluginMain = find ("VSTPluginMain");
    if (vstPluginMain != nullptr || entry == Vst2TestHost::Entry::vstPluginMain)
        return vstPluginMain;

    return find ("main");
}
} // namespace

Vst2TestHost::Vst2TestHost (const std::filesystem::path& plugin) : Vst2TestHost (plugin, Options {}) {}

// Setting up timeInfo before the entry runs means a plug-in that asks for the time while it is
// being created already gets 120 bpm in 4/4.
Vst2TestHost::Vst2TestHost (const std::filesystem::path& plugin, Options opts) : options (opts)
{
    library = ::dlopen (plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error ("cannot load " + plugin.string() + ": " + ::dlerror());

    auto entry = findEntry (library, options.entry);
    if (entry == nullptr)
    {
        ::dlclose (library);
        throw std::runtime_error (plugin.string() + " exports no entry of the kind asked for");
    }

    timeInfo.sampleRate = sampleRate;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = Vst2::kVstTempoValid | Vst2::kVstTimeSigValid;

    // Callbacks made while the entry runs have no resvd1 to read yet, so they find this host
    // through the thread-local instead. It is cleared right after, so a later host's entry cannot
    // reach this one.
    hostBeingCreated = this;
    effect = entry (&Vst2TestHost::hostCallback);
    hostBeingCreated = nullptr;

    // A null record is not an error: the library stays loaded, hasEffect() answers false and the
    // destructor unloads it.
    if (effect == nullptr)
        return;

    if (effect->magic != Vst2::kEffectMagic)
    {
        // A constructor that throws never runs its destructor, so the library is closed here by
        // hand.
        effect = nullptr; // not a record we can safely call into
        ::dlclose (library);
        throw std::runtime_error (plugin.string() + "'s entry returned a record without the 'VstP' mark");
    }

    effect->resvd1 = reinterpret_cast<Vst2::VstIntPtr> (this);
}

// When close() has already run, effect is null and effClose is not sent a second time.
Vst2TestHost::~Vst2TestHost()
{
    if (effect != nullptr)
        close();

    ::dlclose (library);
}

const Vst2::AEffect& Vst2TestHost::record() const
{
    if (effect == nullptr)
        throw std::logic_error ("the plug-in has no record: its entry answered null or it was closed");

    return *effect;
}

Vst2::AEffect& Vst2TestHost::liveEffect()
{
    // Called only for its throw when there is no record; the non-const pointer is then returned.
    record();
    return *effect;
}

Vst2::VstIntPtr Vst2TestHost::dispatch (Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr,
                                        float opt)
{
    auto& e = liveEffect();
    return e.dispatcher (&e, opcode, index, value, ptr, opt);
}

void Vst2TestHost::open() { dispatch (Vst2::effOpen); }

void Vst2TestHost::setSampleRate (float rate)
{
    sampleRate = rate;
    timeInfo.sampleRate = rate;
    dispatch (Vst2::effSetSampleRate, 0, 0, nullptr, rate);
}

void Vst2TestHost::setBlockSize (int largestBlock)
{
    blockSize = largestBlock;
    dispatch (Vst2::effSetBlockSize, 0, largestBlock);
}

void Vst2TestHost::resume()
{
    dispatch (Vst2::effMainsChanged, 0, 1);
    resumed = true;
}

void Vst2TestHost::suspend()
{
    // Makes close() on a plug-in that was never resumed skip effMainsChanged 0.
    if (! resumed)
        return;

    dispatch (Vst2::effMainsChanged, 0, 0);
    resumed = false;
}

AudioChannels Vst2TestHost::process (const AudioChannels& inputs, int numFrames)
{
    auto& e = liveEffect();
    if (! resumed)
        throw std::logic_error ("process() before resume()");
    if (numFrames < 0)
        throw std::logic_error ("process() with a negative frame count");
    // The checks run before any copying, so a call with the wrong shape throws without calling the
    // plug-in.
    if (inputs.size() != static_cast<size_t> (e.numInputs))
        throw std::logic_error ("process() needs " + std::to_string (e.numInputs) + " input channels, got "
                                + std::to_string (inputs.size()));

    // The plug-in may write into its inputs, so it gets copies.
    AudioChannels in;
    std::vector<float*> inPointers;
    for (auto& channel : inputs)
    {
        if (channel.size() < static_cast<size_t> (numFrames))
            throw std::logic_error ("process() input channel shorter than the frame count");
        // Only the first numFrames samples are copied, so longer input channels are accepted and
        // trimmed.
        in.emplace_back (channel.begin(), channel.begin() + numFrames);
    }
    for (auto& channel : in)
        inPointers.push_back (channel.data());

    AudioChannels out (static_cast<size_t> (e.numOutputs),
                       std::vector<float> (static_cast<size_t> (numFrames), std::numeric_limits<float>::quiet_NaN()));
    std::vector<float*> outPointers;
    for (auto& channel : out)
        outPointers.push_back (channel.data());

    // samplePos advances by the block's length, so the next audioMasterGetTime reports where the
    // following block starts.
    e.processReplacing (&e, inPointers.data(), outPointers.data(), numFrames);
    timeInfo.samplePos += numFrames;
    return out;
}

AudioChannels Vst2TestHost::process (const AudioChannels& inputs, int numFrames, const std::vector<MidiEvent>& events)
{
    std::vector<Vst2::VstMidiEvent> midi (events.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        // A frame equal to numFrames is rejected too: with 64 frames, the frames 0 to 63 are
        // valid.
        if (events[i].frame < 0 || events[i].frame >= numFrames)
            throw std::logic_error ("a MIDI event outside its block");

        auto& event = midi[i];
        event.type = Vst2::kVstMidiType;
        event.byteSize = (Vst2::VstInt32) sizeof (Vst2::VstMidiEvent);
        event.deltaFrames = events[i].frame;
        std::memcpy (event.midiData, events[i].bytes, 3);
    }

    // VstEvents ends in a two-pointer array that a host lengthens for more events.
    const size_t pointers = std::max<size_t> (2, midi.size());
    std::vector<char> list (sizeof (Vst2::VstEvents) + (pointers - 2) * sizeof (Vst2::VstEvent*));
    auto* header = reinterpret_cast<Vst2::VstEvents*> (list.data());
    header->numEvents = (Vst2::VstInt32) midi.size();
    for (size_t i = 0; i < midi.size(); ++i)
        header->events[i] = reinterpret_cast<Vst2::VstEvent*> (&midi[i]);

    // The midi vector the header points into lives until the end of this call, past the dispatch.
    if (! midi.empty())
        dispatch (Vst2::effProcessEvents, 0, 0, header);

    return process (inputs, numFrames);
}

std::vector<MidiEvent> Vst2TestHost::takeSentEvents() { return std::exchange (sentEvents, {}); }

// Reads effect directly, unlike the other calls, so nothing throws and nothing is allocated on
// this path.
void Vst2TestHost::processReplacing (float** inputs, float** outputs, int numFrames) noexcept
{
    effect->processReplacing (effect, inputs, outputs, numFrames);
    timeInfo.samplePos += numFrames;
}

Vst2::AEffect& Vst2TestHost::parameterOwner (int index)
{
    auto& e = liveEffect();
    // Valid indices run from 0 to numParams - 1; with 4 parameters, index 4 throws.
    if (index < 0 || index >= e.numParams)
        throw std::logic_error ("parameter " + std::to_string (index) + " of " + std::to_string (e.numParams));
    return e;
}

float Vst2TestHost::getParameter (int index)
{
    auto& e = parameterOwner (index);
    return e.getParameter (&e, index);
}

void Vst2TestHost::setParameter (int index, float value)
{
    auto& e = parameterOwner (index);
    e.setParameter (&e, index, value);
}

std::string Vst2TestHost::askForString (Vst2::VstInt32 opcode)
{
    // The zeroed buffer gives an empty string when the plug-in writes nothing. Forcing the last
    // byte to zero ends the string even when the plug-in fills all 256 bytes.
    char buffer[nameBufferSize] = {};
    dispatch (opcode, 0, 0, buffer);
    buffer[nameBufferSize - 1] = 0;
    return buffer;
}

std::string Vst2TestHost::parameterName (int index)
{
    char buffer[nameBufferSize] = {};
    dispatch (Vst2::effGetParamName, index, 0, buffer);
    buffer[nameBufferSize - 1] = 0;
    return buffer;
}

std::string Vst2TestHost::effectName() { return askForString (Vst2::effGetEffectName); }
std::string Vst2TestHost::vendorString() { return askForString (Vst2::effGetVendorString); }
std::string Vst2TestHost::productString() { return askForString (Vst2::effGetProductString); }

std::vector<char> Vst2TestHost::getChunk (bool programOnly)
{
    void* data = nullptr;
    // The plug-in keeps ownership of the memory it points data at. The bytes are copied into the
    // returned vector, and the pointer is not kept.
    auto size = dispatch (Vst2::effGetChunk, programOnly ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    if (size > largestChunk)
        throw std::runtime_error ("the plug-in answered a chunk of " + std::to_string (size) + " bytes");

    auto* bytes = static_cast<const char*> (data);
    return { bytes, bytes + size };
}

Vst2::VstIntPtr Vst2TestHost::setChunk (const std::vector<char>& chunk, bool programOnly)
{
    // The plug-in takes a non-const pointer but must not keep or change the data.
    auto copy = chunk;
    return dispatch (Vst2::effSetChunk, programOnly ? 1 : 0, static_cast<Vst2::VstIntPtr> (copy.size()), copy.data());
}

void Vst2TestHost::close()
{
    suspend();
    dispatch (Vst2::effClose);
    // Clearing effect makes later calls throw std::logic_error and keeps the destructor from
    // closing a second time.
    effect = nullptr;
}

Vst2::VstIntPtr Vst2TestHost::hostCallback (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                            Vst2::VstIntPtr value, void* ptr, float)
{
    auto* host = hostBeingCreated;
    // Once the record carries the host in resvd1, that field wins over the thread-local.
    if (effect != nullptr && effect->resvd1 != 0)
        host = reinterpret_cast<Vst2TestHost*> (effect->resvd1);

    if (host != nullptr)
        return host->answer (opcode, index, value, ptr);

    // A call from another thread before the entry returned: answer as a plain 2.4 host.
    return opcode == Vst2::audioMasterVersion ? kVstVersion : 0;
}

bool Vst2TestHost::takeSizeRequest (int& width, int& height)
{
    // exchange takes the request and resets it to -1 in one step, so a request is handed out at
    // most once, even when it arrives from another thread.
    const auto request = sizeRequest.exchange (-1);
    if (request < 0)
        return false;

    // Unpacking worked through: a request of 800 x 600 is stored as (800 << 32) | 600; shifting
    // right by 32 gives 800, and masking the low 32 bits gives 600.
    width = (int) (request >> 32);
    height = (int) (request & 0xffffffff);
    return true;
}

Vst2::VstIntPtr Vst2TestHost::answer (Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr)
{
    auto copyName = [ptr] (const char* name) {
        // At most kVstMaxVendorStrLen - 1 characters are copied, and 1 is answered to say the
        // string was given.
        std::strncpy (static_cast<char*> (ptr), name, Vst2::kVstMaxVendorStrLen - 1);
        return Vst2::VstIntPtr { 1 };
    };

    switch (opcode)
    {
        case Vst2::audioMasterVersion: return options.versionAnswer;
        case Vst2::audioMasterGetTime: return reinterpret_cast<Vst2::VstIntPtr> (&timeInfo);
        // The float rate is truncated to an integer: 44100.0f is answered as 44100.
        case Vst2::audioMasterGetSampleRate: return static_cast<Vst2::VstIntPtr> (sampleRate);
        case Vst2::audioMasterGetBlockSize: return blockSize;
        case Vst2::audioMasterGetVendorString: return copyName ("Vemra Works");
        case Vst2::audioMasterGetProductString: return copyName ("Vemra Test Host");
        case Vst2::audioMasterGetVendorVersion: return 1;
        case Vst2::audioMasterCanDo:
            // The host resizes its window to the editor's size when asked.
            return ptr != nullptr && std::strcmp (static_cast<const char*> (ptr), "sizeWindow") == 0 ? 1 : 0;
        case Vst2::audioMasterSizeWindow:
            // Both sides must lie from 1 to 16384, so every stored value is non-negative and never
            // collides with the -1 that means no request.
            if (index <= 0 || value <= 0 || index > 16384 || value > 16384)
                return 0;
            sizeRequest = ((std::int64_t) index << 32) | (std::int64_t) value;
            return 1;
        case Vst2::audioMasterProcessEvents:
            // Only MIDI-type entries are kept, in the list's order; null entries and other types
            // are skipped. The answer is 1 even for a null list.
            if (auto* list = static_cast<const Vst2::VstEvents*> (ptr); list != nullptr)
                for (int i = 0; i < list->numEvents; ++i)
                    if (const auto* event = list->events[i]; event != nullptr && event->type == Vst2::kVstMidiType)
                    {
                        const auto* midi = reinterpret_cast<const Vst2::VstMidiEvent*> (event);
                        MidiEvent sent;
                        sent.frame = midi->deltaFrames;
                        std::memcpy (sent.bytes, midi->midiData, 3);
                        sentEvents.push_back (sent);
                    }
            return 1;
        default: return 0;
    }
}
} // namespace TestSupport

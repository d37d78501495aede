// A small VST2 host for tests: loads a plug-in's shared object, creates the plug-in through
// its entry and drives it with the calls a real host makes, on real buffers. Misuse (a call
// in the wrong state, buffers of the wrong shape) throws std::logic_error; a shared object
// that cannot be loaded throws std::runtime_error.
//
// All calls come from the test's thread and no idle calls are needed: JUCE's wrapper runs
// its own message thread on Linux between calls (effEditIdle only matters for a window).
// The host says it can size its window (canDo "sizeWindow", as Linux hosts do) and answers
// the time question with a fixed 120 bpm, 4/4, stopped transport whose sample position
// follows the processed frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffectx.h"
}

namespace TestSupport
{
/** Audio as one vector of samples per channel. */
using AudioChannels = std::vector<std::vector<float>>;

/** A MIDI message of one to three bytes at a frame of a block, as a host sends it with the
    block or a plug-in sends it back. */
struct MidiEvent
{
    int frame = 0;
    std::uint8_t bytes[3] {};

    static MidiEvent noteOn (int frame, int note, int velocity, int channel = 1)
    {
        return { frame, { (std::uint8_t) (0x90 | (channel - 1)), (std::uint8_t) note, (std::uint8_t) velocity } };
    }
    static MidiEvent noteOff (int frame, int note, int channel = 1)
    {
        return { frame, { (std::uint8_t) (0x80 | (channel - 1)), (std::uint8_t) note, 0 } };
    }
    static MidiEvent controller (int frame, int number, int value, int channel = 1)
    {
        return { frame, { (std::uint8_t) (0xb0 | (channel - 1)), (std::uint8_t) number, (std::uint8_t) value } };
    }
    /** value 0 to 16383, 8192 the middle. */
    static MidiEvent pitchWheel (int frame, int value, int channel = 1)
    {
        return {
            frame, { (std::uint8_t) (0xe0 | (channel - 1)), (std::uint8_t) (value & 0x7f), (std::uint8_t) (value >> 7) }
        };
    }
};

class Vst2TestHost
{
public:
    /** Which exported entry creates the plug-in: hosts look for VSTPluginMain and fall back
        to the older name main (some plug-ins export only that). */
    enum class Entry
    {
        vstPluginMainOrMain,
        vstPluginMain,
        main
    };

    struct Options
    {
        Vst2::VstIntPtr versionAnswer = kVstVersion; // the answer to audioMasterVersion; 0 means "no version"
        Entry entry = Entry::vstPluginMainOrMain;
    };

    /** Loads the shared object and calls its entry. The entry answering null is not an error
        (see hasEffect); a missing file or entry symbol throws std::runtime_error. */
    Vst2TestHost (const std::filesystem::path& plugin, Options options);
    explicit Vst2TestHost (const std::filesystem::path& plugin);

    /** Suspends and closes the plug-in if that has not happened yet, then unloads the file. */
    ~Vst2TestHost();

    Vst2TestHost (const Vst2TestHost&) = delete;
    Vst2TestHost& operator= (const Vst2TestHost&) = delete;

    /** True while the entry's record is alive: it returned one and close() has not run. */
    bool hasEffect() const noexcept { return effect != nullptr; }

    /** The plug-in's record; throws std::logic_error without one. */
    const Vst2::AEffect& record() const;

    int numInputs() const { return record().numInputs; }
    int numOutputs() const { return record().numOutputs; }
    int numParams() const { return record().numParams; }
    int numPrograms() const { return record().numPrograms; }
    int flags() const { return record().flags; }
    int uniqueId() const { return record().uniqueID; }

    /** Sends any opcode to the plug-in's dispatcher and returns its answer. */
    Vst2::VstIntPtr dispatch (Vst2::VstInt32 opcode, Vst2::VstInt32 index = 0, Vst2::VstIntPtr value = 0,
                              void* ptr = nullptr, float opt = 0.0f);

    /** effOpen, the first call a host makes after the entry. */
    void open();

    /** effSetSampleRate; also what the host answers to audioMasterGetSampleRate. */
    void setSampleRate (float rate);

    /** effSetBlockSize: the largest block the host promises to send. */
    void setBlockSize (int largestBlock);

    /** effMainsChanged 1: the plug-in prepares to process; required before process(). */
    void resume();

    /** effMainsChanged 0; does nothing when not resumed. */
    void suspend();

    /** Runs processReplacing once on numFrames samples. inputs must have numInputs() channels
        of at least numFrames samples; the outputs start as NaN so unwritten samples show. */
    AudioChannels process (const AudioChannels& inputs, int numFrames);

    /** Sends the block's MIDI events with effProcessEvents (in the order given, each at its
        frame), then runs process() as above. */
    AudioChannels process (const AudioChannels& inputs, int numFrames, const std::vector<MidiEvent>& events);

    /** The MIDI events the plug-in sent the host (audioMasterProcessEvents) since the last
        call, taken. */
    std::vector<MidiEvent> takeSentEvents();

    /** Runs processReplacing once on the caller's buffers (numInputs() and numOutputs()
        channels of numFrames samples), as a host's audio thread does: nothing is checked,
        copied or allocated. Call resume() first. */
    void processReplacing (float** inputs, float** outputs, int numFrames) noexcept;

    /** A parameter's normalised value; throws std::logic_error for an index outside numParams(). */
    float getParameter (int index);

    /** Sets a parameter's normalised value, as a host's automation does. */
    void setParameter (int index, float value);

    /** effGetParamName: a parameter's name, empty if unanswered. */
    std::string parameterName (int index);

    /** effGetEffectName, effGetVendorString, effGetProductString; empty if unanswered. */
    std::string effectName();
    std::string vendorString();
    std::string productString();

    /** effGetChunk: a copy of the plug-in's state (or its current program's), empty if none. */
    std::vector<char> getChunk (bool programOnly = false);

    /** effSetChunk; returns the plug-in's answer (JUCE's wrapper always answers 0). */
    Vst2::VstIntPtr setChunk (const std::vector<char>& chunk, bool programOnly = false);

    /** effClose after suspending if needed: the plug-in frees itself and its record. */
    void close();

    /** The last window size the plug-in asked for with audioMasterSizeWindow, taken once
        (false when it asked for none since the last call). Asked from any thread. */
    bool takeSizeRequest (int& width, int& height);

private:
    static Vst2::VstIntPtr hostCallback (Vst2::AEffect*, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                         Vst2::VstIntPtr value, void* ptr, float opt);
    Vst2::VstIntPtr answer (Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr);
    std::string askForString (Vst2::VstInt32 opcode);
    Vst2::AEffect& liveEffect();
    Vst2::AEffect& parameterOwner (int index);

    Options options;
    void* library = nullptr;
    Vst2::AEffect* effect = nullptr;
    bool resumed = false;
    float sampleRate = 44100.0f;
    int blockSize = 512;
    Vst2::VstTimeInfo timeInfo {};
    std::atomic<std::int64_t> sizeRequest { -1 }; // width << 32 | height, -1 for none
    std::vector<MidiEvent> sentEvents;            // by the plug-in, during a block
};
} // namespace TestSupport

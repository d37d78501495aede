// A mini-plugin host's own copy of the loaded mini-plugin's controls, for the life of the
// host. The host's parameter calls reach it from any thread (the host's audio, automation
// and GUI threads) while a load on the message thread replaces what it describes, so no
// reader ever holds a pointer into the mini-plugin's memory, and no reader waits:
// - the values live in atomics, one per control;
// - the shape (names, ranges, types, options, groups) lives in two records: a load writes
//   the one nobody reads and then makes it current, after the few readers still inside it
//   (each reads a name or two numbers) have left.
// A load also decides which values survive it: after an unload the shape and the values
// stay, so a value set while nothing is loaded is not lost, and a reload of the same
// mini-plugin keeps each value whose control still matches.
#pragma once

#include <juce_core/juce_core.h>
#include <miniplugin.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace Engine
{
class HostControls
{
public:
    static constexpr int maxControls = (int) MiniPlugin::MAX_PARAMETERS;

    HostControls();
    ~HostControls();

    HostControls (const HostControls&) = delete;
    HostControls& operator= (const HostControls&) = delete;

    //==============================================================================
    // Any thread; none of these waits.

    /** Whether a mini-plugin's controls are loaded. */
    bool isLoaded() const noexcept { return loaded.load(); }

    /** The loaded controls' count; 0 while nothing is loaded. */
    int size() const noexcept;

    /** The value, normalised to the control's range or raw; 0 outside the loaded controls. */
    float get (int index, bool normalised) const noexcept;

    /** Stores a value (normalised: min + range x value), clamped to the control's range.
        Also while nothing is loaded, into the kept controls, so a reload can keep it.
        Returns false, storing nothing, for an index outside the controls, a value that is
        not finite, or a value equal to the stored one. */
    bool set (int index, float value, bool normalised, float* stored = nullptr, float* previous = nullptr) noexcept;

    /** The control's name as text; empty outside the loaded controls. Allocates. */
    juce::String name (int index) const;

    /** Copies the loaded controls with their current values into `into`; false, leaving it
        empty, while nothing is loaded. */
    bool copyTo (MiniPlugin::Parameters& into) const noexcept;

    /** Counts every load and unload: a window re-reads the controls when it changes. */
    std::uint32_t getGeneration() const noexcept { return generation.load(); }

    //==============================================================================
    // For the host's block and control paths.

    /** The raw value of a control, without checking the index (below maxControls). */
    float valueAt (int index) const noexcept { return values[(size_t) index].load(); }

    /** Replaces the value with replacement only while it still equals expected: what the
        mini-plugin changed itself is taken back unless a newer value arrived meanwhile. */
    bool replaceIfUnchanged (int index, float expected, float replacement) noexcept;

    /** The value clamped to the control's range (the kept controls while unloaded). */
    float clamp (int index, float value) const noexcept;

    //==============================================================================
    // One writer at a time (the host's loads are serialised): the loading thread, except
    // for commit, which the audio thread may make in its place.

    /** Takes the records of a freshly loaded mini-plugin: prepare, commit and settle in one.
        With keepValues, every control whose name, initial value, type and option count equal
        the kept control at its index, and whose kept value lies in its new range, keeps that
        value; the others start at the record's value. */
    void adopt (const MiniPlugin::Parameters& records, bool keepValues);

    /** adopt's first step, which may wait for readers: writes the records into the shape
        nobody reads; the current shape and the values stay as they are. */
    void prepare (const MiniPlugin::Parameters& records);

    /** adopt's second step, on any thread, waiting for nothing: decides which values survive
        (see adopt) and makes the prepared shape current. */
    void commit (bool keepValues) noexcept;

    /** adopt's last step, which may wait for readers: once nobody stores through the old
        shape any more, brings every value into its control's new range, and tells the
        window (the generation) that the controls are loaded. */
    void settle();

    /** Nothing is loaded any more; the shape and the values are kept for the next adopt. */
    void unload() noexcept;

private:
    class Reading;

    void waitForReaders (int shape) const noexcept;

    std::array<std::unique_ptr<MiniPlugin::Parameters>, 2> shapes;
    std::atomic<int> current { 0 };
    mutable std::array<std::atomic<int>, 2> readers {};
    std::array<std::atomic<float>, maxControls> values {};
    std::atomic<bool> loaded { false };
    std::atomic<std::uint32_t> generation { 0 };
};
} // namespace Engine

// The instrument build's five demo songs: their resource names, their timing records and
// the first song's controller table, which drives four host parameters while it plays.
#pragma once

#include <cstdint>
#include <span>

namespace Engine
{
struct DemoSongs
{
    static constexpr int numSongs = 5;

    /** How a song counts time: `beatUnit` 8 counts eighth notes, 4 sixteenths; the tempo is
        in quarter notes a minute. Kept as the 24-byte record the songs were written for. */
    struct Timing
    {
        std::int32_t beatsPerBar;
        std::int32_t beatUnit;
        double tempo;
        std::int32_t hasControllerTable;
    };

    /** A host parameter change at a place in the first song, counted from 1: bar, beat,
        division of the beat (halves for eighths, quarters for sixteenths) and tick (240 to a
        division). `time` is -1 until the table has been converted. */
    struct ControllerChange
    {
        std::int32_t bar, beat, division, tick;
        std::int32_t parameter; // 5, 6, 7 or 8
        std::int32_t value;
        double time;
    };

    /** The "MIDI" resource name of a song (index 0 to 4), null outside that range. */
    static const char* getFileName (int songIndex) noexcept;
    /** The "MP3" resource name of the recording that accompanies a song, null for a song
        without one. */
    static const char* getAccompaniment (int songIndex) noexcept;
    /** The song's timing record; an index outside 0 to 4 gives the first song's. */
    static const Timing& getTiming (int songIndex) noexcept;
    /** How many bars the song's slider offers. */
    static int getNumBars (int songIndex) noexcept;
    /** The length of one counted unit (an eighth or a sixteenth) in seconds. */
    static double getUnitSeconds (const Timing& timing) noexcept;
    /** The time in seconds of a place in a song with this timing. */
    static double timeOf (const ControllerChange& change, const Timing& timing) noexcept;

    /** The first song's controller table, shared by every processor of the module. */
    static std::span<const ControllerChange> getControllerTable() noexcept;
    /** Gives every entry its time in seconds under the timing; only the first call of the
        process converts (the table stays converted), and every call returns once it is done. */
    static void convertControllerTimes (const Timing& timing);
};
} // namespace Engine

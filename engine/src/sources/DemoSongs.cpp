/*
 * Fixed per-song tables of file names, timings and bar counts, plus the first song's controller
 * changes, whose times in seconds are filled in once from its timing. An index outside
 * 0..numSongs-1 gives a null file name and song 0's timing and bar count.
 */
#include "engine/sources/DemoSongs.h"

#include <mutex>

namespace Engine
{
namespace
{
constexpr const char* fileNames[DemoSongs::numSongs] = { "Sigrun.mid", "Teodor.mid", "Popcorn.mid", "Arpeggios1.mid",
                                                         "Arpeggios2.mid" };

constexpr DemoSongs::Timing timings[DemoSongs::numSongs] = {
    { 9, 8, 117.0, 1 }, { 6, 4, 65.0, 0 }, { 16, 4, 120.0, 0 }, { 16, 4, 120.0, 0 }, { 16, 4, 120.0, 0 },
};

constexpr int bars[DemoSongs::numSongs] = { 36, 115, 34, 32, 32 };

// Written by resources/generate.py with the song itself.
DemoSongs::ControllerChange controllerTable[] = {
#include "DemoSongControllers.inc"
};

std::once_flag controllerTableConverted;

bool isSong (int songIndex) noexcept { return songIndex >= 0 && songIndex < DemoSongs::numSongs; }
} // namespace

const char* DemoSongs::getFileName (int songIndex) noexcept
{
    return isSong (songIndex) ? fileNames[songIndex] : nullptr;
}

const char* DemoSongs::getAccompaniment (int songIndex) noexcept { return songIndex == 1 ? "Teodor.mp3" : nullptr; }

const DemoSongs::Timing& DemoSongs::getTiming (int songIndex) noexcept
{
    return timings[isSong (songIndex) ? songIndex : 0];
}

int DemoSongs::getNumBars (int songIndex) noexcept { return bars[isSong (songIndex) ? songIndex : 0]; }

double DemoSongs::getUnitSeconds (const Timing& timing) noexcept
{
    // Example for song 0 (117, eighth notes): 60 / 117 / 2 ≈ 0.256 s per unit; for the songs at
    // 120, 60 / 120 / 4 = 0.125 s.
    const double perQuarter = timing.beatUnit == 8 ? 2.0 : 4.0;
    return 60.0 / timing.tempo / perQuarter;
}

double DemoSongs::timeOf (const ControllerChange& change, const Timing& timing) noexcept
{
    const double divisions = timing.beatUnit == 8 ? 2.0 : 4.0;
    // Bar, beat, division and tick all count from 1, with 240 ticks to a division; bar 2, beat 1,
    // division 1, tick 1 of song 0 is 9 units, about 2.31 s.
    const double units = (change.bar - 1) * timing.beatsPerBar + (change.beat - 1) + (change.division - 1) / divisions
        + ((change.tick - 1) / 240.0) * (1.0 / divisions);
    return units * getUnitSeconds (timing);
}

std::span<const DemoSongs::ControllerChange> DemoSongs::getControllerTable() noexcept { return controllerTable; }

void DemoSongs::convertControllerTimes (const Timing& timing)
{
    // Every processor of the module shares the table: the first to load the song converts
    // it, and any other that loads it meanwhile waits here rather than read half a table.
    std::call_once (controllerTableConverted, [&timing] {
        // A first entry whose time is no longer -1 counts as converted already.
        if (controllerTable[0].time != -1.0)
            return;

        for (auto& change : controllerTable)
            change.time = timeOf (change, timing);
    });
}
} // namespace Engine

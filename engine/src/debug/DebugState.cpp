/*
 * Reads and copies the parts of the shared State that the other process writes, and never uses a
 * count, index or length found there as it stands: each is clamped before it selects a slot or
 * sizes a copy. The graph and console are kept as raw bytes reached through fixed offsets, and
 * copyGraph and copyConsole rebuild them into a caller's object of exactly the expected size.
 * Events go in by reserving a place on the shared count, so appends that race each get their own
 * slot.
 */
#include "engine/debug/DebugState.h"

#include <algorithm>
#include <cstring>

namespace Debug
{
namespace
{
// Any value other than 1 selects slot 0, so the result always indexes one of the two slots.
int clampedIndex (std::int32_t& word) noexcept { return readShared (word) == 1 ? 1 : 0; }

// The graph's layout as a mini-plugin hands it out: the object and each of its four
// series start with a pointer to this process's table of virtual functions, which the
// copy must keep.
namespace GraphLayout
{
constexpr std::size_t axes = 8;
constexpr std::size_t seriesCount = 40;
constexpr std::size_t firstSeries = 48;
constexpr std::size_t seriesBytes = 705'656;
constexpr std::uint32_t maxSeries = 4;
constexpr std::size_t seriesHeader = 8; // `in` and the point count
constexpr std::size_t pointCount = 16;
constexpr std::size_t points = 24;
constexpr std::size_t pointBytes = 16;
constexpr std::uint32_t maxPoints = 44'101;
constexpr std::size_t seriesTail = 705'640; // `function` and `hash`
constexpr std::size_t dirty = 2'822'672;

// Four series of 705,656 bytes from offset 48 end exactly at the dirty flag, and 44,101 points of
// 16 bytes from offset 24 end exactly at the series tail.
static_assert (firstSeries + maxSeries * seriesBytes == dirty);
static_assert (points + maxPoints * pointBytes == seriesTail);
static_assert (dirty + 8 == graphBytes);
} // namespace GraphLayout

namespace ConsoleLayout
{
constexpr std::int32_t maxLength = 16'384;
constexpr std::size_t length = 16'388;
} // namespace ConsoleLayout

std::uint32_t loadWordAt (std::uint8_t* bytes) noexcept
{
    return readShared (*reinterpret_cast<std::uint32_t*> (bytes));
}

void storeWordAt (std::uint8_t* bytes, std::uint32_t value) noexcept { std::memcpy (bytes, &value, sizeof (value)); }
} // namespace

bool State::appendEvent (const EventRecord& record) noexcept
{
    std::atomic_ref<std::uint32_t> count (eventCount);
    auto index = count.load (std::memory_order_relaxed);

    // On a lost race compare_exchange_weak reloads index, so the limit is checked again before
    // each retry; a full list returns false and leaves the count as it was.
    do
    {
        if (index >= (std::uint32_t) maxEvents)
            return false;
    } while (! count.compare_exchange_weak (index, index + 1, std::memory_order_acq_rel, std::memory_order_relaxed));

    events[index] = record;
    return true;
}

int State::getEventCount() noexcept { return (int) std::min (readShared (eventCount), (std::uint32_t) maxEvents); }

int State::getProcessAudioIndex() noexcept { return clampedIndex (currentProcessAudio); }

int State::getDebugAudioIndex() noexcept { return clampedIndex (currentDebugAudio); }

int State::getDebugAudio (const float*& samples) noexcept
{
    auto& record = debugAudio[getDebugAudioIndex()];
    samples = record.samples;
    return std::clamp (readShared (record.frames), 0, maxFrames);
}

std::string_view State::getText() noexcept
{
    return { text, (std::size_t) std::min (readShared (textLength), (std::uint64_t) textCapacity) };
}

bool State::graphIsActive() noexcept
{
    using namespace GraphLayout;

    if (loadWordAt (graph + seriesCount) != 0)
        return true;

    for (std::size_t series = 0; series < maxSeries; ++series)
        if (loadWordAt (graph + firstSeries + series * seriesBytes + pointCount) != 0)
            return true;

    return false;
}

bool State::graphIsDirty() noexcept { return readShared (graph[GraphLayout::dirty]) != 0; }

bool State::copyGraph (void* destination, std::size_t size) noexcept
{
    using namespace GraphLayout;

    if (destination == nullptr || size != graphBytes)
        return false;

    auto* target = static_cast<std::uint8_t*> (destination);
    // Bytes below offset 8 are skipped, so the destination keeps its own leading pointer; each
    // series below likewise keeps its first 8 bytes.
    std::memcpy (target + axes, graph + axes, firstSeries - axes);
    storeWordAt (target + seriesCount, std::min (loadWordAt (graph + seriesCount), maxSeries));

    for (std::size_t series = 0; series < maxSeries; ++series)
    {
        const auto base = firstSeries + series * seriesBytes;
        // Series 2, for example, starts at 48 + 2 × 705,656 = 1,411,360; a stored point count of
        // 50,000 is cut to 44,101, so at most 705,616 bytes of points are copied.
        const auto count = std::min (loadWordAt (graph + base + pointCount), maxPoints);

        std::memcpy (target + base + seriesHeader, graph + base + seriesHeader, points - seriesHeader);
        storeWordAt (target + base + pointCount, count);
        std::memcpy (target + base + points, graph + base + points, count * pointBytes);
        std::memcpy (target + base + seriesTail, graph + base + seriesTail, seriesBytes - seriesTail);
    }

    // A bool holding anything but 0 or 1 is not a bool.
    target[dirty] = readShared (graph[dirty]) != 0 ? 1 : 0;
    return true;
}

bool State::consoleHasText() noexcept
{
    return readShared (*reinterpret_cast<std::int32_t*> (console + ConsoleLayout::length)) > 0;
}

bool State::copyConsole (void* destination, std::size_t size) noexcept
{
    using namespace ConsoleLayout;

    if (destination == nullptr || size != consoleBytes)
        return false;

    auto* target = static_cast<std::uint8_t*> (destination);
    // A length of 20 copies 20 bytes and puts the terminator at byte 20; the largest, 16,384, puts
    // it at byte 16,384, still before the length word at 16,388.
    const auto count = std::clamp (readShared (*reinterpret_cast<std::int32_t*> (console + length)), 0, maxLength);

    std::memcpy (target, console, (std::size_t) count);
    target[count] = 0;
    std::memcpy (target + length, &count, sizeof (count));
    return true;
}
} // namespace Debug

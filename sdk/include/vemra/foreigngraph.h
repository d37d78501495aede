// Reading a graph that another module or process wrote: the mini-plugin's graph reached
// through getDebugData, or the graph record in the debugger's shared block. The record is
// read as bytes at the fixed offsets of graph.h: its table pointers are never read, kept or
// called through, its flag byte is tested rather than loaded as a bool, and the counts in it
// are clamped to their fields before anything is indexed with them.
#pragma once

#include "graph.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vemra
{
/** A view of a graph record at an address of another module or process. */
class ForeignGraph
{
public:
    using Layout = internal::GraphLayout;

    /** Views the record at the given address, which must span Layout::size bytes. */
    explicit ForeignGraph (void* record) : bytes (static_cast<unsigned char*> (record)) {}

    /** The number of series in use, clamped to 0 to GRAPH_SERIES. */
    int seriesCount() const { return clamp (read<std::uint32_t> (Layout::seriesCount), Layout::seriesCapacity); }

    /** Series s's point count, clamped to 0 to GRAPH_SIZE + 1; s must lie in [0, GRAPH_SERIES). */
    int pointCount (int s) const
    {
        return clamp (read<std::uint32_t> (seriesAt (s) + Layout::pointCount), Layout::pointCapacity);
    }

    /** As Graph::isActive(): a series in use, or any series holding points. */
    bool isActive() const
    {
        if (seriesCount() > 0)
            return true;
        for (int s = 0; s < GRAPH_SERIES; ++s)
            if (pointCount (s) > 0)
                return true;
        return false;
    }

    bool isDirty() const { return read<std::uint8_t> (Layout::dirty) != 0; }

    /** Writes the dirty flag into the record: the one field a reader changes. */
    void setDirty (bool dirty)
    {
        const std::uint8_t flag = dirty ? 1 : 0;
        std::memcpy (bytes + Layout::dirty, &flag, sizeof (flag));
    }

    /** Copies the record into a graph of this module, field by field: axes, series count,
        and for every series its input value, its points (as many as its clamped count),
        function identity and hash; then the dirty flag. Point slots beyond a series' count
        keep what the destination held. */
    void copyTo (Graph& destination) const
    {
        Axes axes;
        std::memcpy (&axes.x.min, bytes + Layout::axes, sizeof (double));
        std::memcpy (&axes.x.max, bytes + Layout::axes + 8, sizeof (double));
        std::memcpy (&axes.y.min, bytes + Layout::axes + 16, sizeof (double));
        std::memcpy (&axes.y.max, bytes + Layout::axes + 24, sizeof (double));
        destination.axes = axes;
        destination.data.count = static_cast<std::uint32_t> (seriesCount());

        for (int s = 0; s < GRAPH_SERIES; ++s)
        {
            Graph::Series& series = destination.data.items[s];
            const std::size_t at = seriesAt (s);
            const int count = pointCount (s);

            series.in = read<float> (at + Layout::in);
            series.count = static_cast<std::uint32_t> (count);
            std::memcpy (series.items, bytes + at + Layout::points, static_cast<std::size_t> (count) * sizeof (Point));
            series.function = reinterpret_cast<const void*> (read<std::uintptr_t> (at + Layout::function));
            series.hash = read<std::uint64_t> (at + Layout::hash);
        }

        destination.dirty = isDirty();
    }

private:
    unsigned char* bytes;

    template <class T>
    T read (std::size_t offset) const
    {
        T value;
        std::memcpy (&value, bytes + offset, sizeof (value));
        return value;
    }

    static std::size_t seriesAt (int s) { return Layout::series + static_cast<std::size_t> (s) * Layout::seriesSize; }

    static int clamp (std::uint32_t count, std::size_t capacity)
    {
        return static_cast<int> (count < capacity ? count : capacity);
    }
};

static_assert (sizeof (Graph::Series::items[0]) == sizeof (Point) && sizeof (Point) == 16, "points are two doubles");
} // namespace vemra

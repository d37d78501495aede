// The graph a sound draws while it runs: up to four series of points (data the sound adds,
// or functions it plots over the x range) and the axis ranges the sound chose.
//
// A mini-plugin hands its graph to the plug-in by address, and the plug-in, which compiles
// this same header, reads it across the module boundary (or out of the debugger's shared
// block). The layout is therefore fixed: the static assertions at the end of this file stop
// a build whose layout has drifted, and foreigngraph.h reads such a record field by field.
#pragma once

#include "array.h"
#include "config.h"
#include "generic.h"
#include "operands.h"
#include "signal.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vemra
{
/** One point of a graph series. */
struct Point
{
    double x = 0, y = 0;
};

/** The range of one axis; equal ends (0 to 0 when never set) mean "not set". */
struct Axis
{
    double min = 0, max = 0;

    bool isValid() const { return min != max; }
};

/** The x and the y range of a graph. */
struct Axes
{
    Axis x, y;
};

namespace Generic
{
template <class S, class... Args>
struct Function;
} // namespace Generic

namespace internal
{
/** How a graph takes the functions it plots: what counts as one, its identity, the hash of
    its bound arguments and its value at x. */
struct Plotting
{
    template <class F>
    static constexpr bool isFunctionObject()
    {
        return decltype (functionProbe (static_cast<std::remove_reference_t<F>*> (nullptr)))::value;
    }

    /** A Function object, or any callable of x that is not a generator or modifier (those
        stream their output instead). */
    template <class T>
    static constexpr bool isPlottable()
    {
        if constexpr (isFunctionObject<T>())
            return true;
        else if constexpr (traits::isObject<T> || traits::isInput<T>)
            return false;
        else
            return std::is_invocable_r_v<double, std::decay_t<T>&, double>;
    }

    /** A function pointer is its own identity; any other callable is identified by its type. */
    template <class F>
    static const void* identityOf (const F& function)
    {
        using Callable = std::decay_t<F>;
        if constexpr (std::is_pointer_v<Callable>)
            return reinterpret_cast<const void*> (static_cast<Callable> (function));
        else
            return &TypeIdentity<Callable>::tag;
    }

    /** The arguments hashed from the last to the first, combined as Function::hash() does. */
    template <class... A>
    static std::uint64_t hashOf (const A&... arguments)
    {
        std::size_t seed = 0;
        const std::size_t hashes[] = { 0, hashOne (arguments)... };
        for (std::size_t i = sizeof...(A); i >= 1; --i)
            seed ^= hashes[i] + 0x9e3779b9 + (seed << 6) + (seed >> 2);
        return static_cast<std::uint64_t> (seed);
    }

    /** The Function's callable at x with the function's bound arguments; 0 without one. */
    template <class S, class First, class... Rest>
    static double valueAt (const Generic::Function<S, First, Rest...>& function, double x)
    {
        if (! function.callable)
            return 0;

        return std::apply (
            [&] (const First&, const Rest&... rest) {
            return static_cast<double> (function.callable (static_cast<First> (x), rest...));
            },
            function.arguments);
    }

private:
    template <class S, class... Args>
    static std::true_type functionProbe (const Generic::Function<S, Args...>*);
    static std::false_type functionProbe (...);

    template <class T>
    struct TypeIdentity
    {
        static constexpr char tag = 0;
    };

    /** One argument's hash: std::hash where it exists, else that of its float value. */
    template <class T>
    static std::size_t hashOne (const T& value)
    {
        if constexpr (std::is_default_constructible_v<std::hash<T>>)
            return std::hash<T>() (value);
        else
            return std::hash<float>() (static_cast<float> (value));
    }
};
} // namespace internal

namespace Generic
{
/** A series of up to POINTS points. Streaming a signal into it (its input hook) appends the
    point (count, value); a plotted series also records which function it shows. */
template <int POINTS>
struct Series : Input<signal>, Array<Point, POINTS>
{
    const void* function = nullptr; // identity of the plotted function; null for data
    std::uint64_t hash = 0;         // hash of the plotted function's bound arguments

    using Array<Point, POINTS>::add;
    using Input<signal>::input;

    /** Appends the point (count, y); ignored when the series is full. */
    void add (double y) { this->add (Point { static_cast<double> (this->count), y }); }

    Series& operator+= (double y)
    {
        add (y);
        return *this;
    }
    Series& operator+= (const Point& point)
    {
        this->add (point);
        return *this;
    }
    Series& operator+= (std::initializer_list<Point> points)
    {
        for (auto& p : points)
            this->add (p);
        return *this;
    }

    /** Empties the series and forgets its function. */
    void clear()
    {
        this->count = 0;
        function = nullptr;
        hash = 0;
    }

    bool isEmpty() const { return this->count == 0; }

    /** The input hook: appends the point (count, in). */
    void input() override { add (static_cast<double> (this->in.value)); }
};

/** A graph of GRAPH_SERIES series of POINTS points each (see the top of this file). */
template <int POINTS>
struct Graph
{
    using Series = Generic::Series<POINTS>;

    /** The points a plotted function is sampled at: n + 1, for n = min(POINTS - 1, 1024). */
    static constexpr int plotIntervals = POINTS - 1 < 1024 ? POINTS - 1 : 1024;

    Axes axes;                        // set by the sound; 0 to 0 when not set
    Array<Series, GRAPH_SERIES> data; // count: the series created by plot
    bool dirty = false;               // set by every change

    Graph() = default;
    Graph (const Graph&) = default;
    Graph& operator= (const Graph&) = default;
    virtual ~Graph() = default;

    //==============================================================================
    /** Sets the x range. */
    Graph& operator() (double xmin, double xmax)
    {
        setAxis (axes.x, xmin, xmax);
        return *this;
    }

    /** Sets the x and the y range. */
    Graph& operator() (double xmin, double xmax, double ymin, double ymax)
    {
        setAxis (axes.x, xmin, xmax);
        setAxis (axes.y, ymin, ymax);
        return *this;
    }

    /** Series index (0 to GRAPH_SERIES - 1, unchecked), marking the graph dirty since the
        caller may change it. */
    Series& operator[] (int index)
    {
        dirty = true;
        return data.items[index];
    }

    /** Series 0, as indexing gives it. */
    operator Series&() { return (*this)[0]; }

    //==============================================================================
    /** Appends the point (count, y) to series 0. */
    void add (double y) { (*this)[0].add (y); }

    Graph& operator+= (double y)
    {
        (*this)[0] += y;
        return *this;
    }
    Graph& operator+= (const Point& point)
    {
        (*this)[0] += point;
        return *this;
    }
    Graph& operator+= (std::initializer_list<Point> points)
    {
        (*this)[0] += points;
        return *this;
    }

    /** Clears the graph, then adds the points to series 0. */
    Graph& operator= (std::initializer_list<Point> points)
    {
        clear();
        return *this += points;
    }

    /** A function (see plot()) is plotted; any other value, converted to a signal (an object
        processes once), is appended to series 0. */
    template <
        class T,
        std::enable_if_t<vemra::internal::Plotting::isPlottable<T>() || std::is_convertible_v<T&&, signal>, int> = 0>
    Graph& operator<< (T&& source)
    {
        if constexpr (vemra::internal::Plotting::isPlottable<T>())
            plot (std::forward<T> (source));
        else
            add (static_cast<double> (traits::convert<signal> (std::forward<T> (source)).value));
        return *this;
    }

    /** Plots a function of x (see plot()). */
    template <class F, std::enable_if_t<vemra::internal::Plotting::isPlottable<F>(), int> = 0>
    Graph& operator= (F&& function)
    {
        plot (std::forward<F> (function));
        return *this;
    }

    //==============================================================================
    /** Plots a function over the x range, which becomes -1 to 1 when it is not set. The
        function is a Function object (its callable with its bound arguments; its identity
        is its address), or a function pointer or callable object taking x and then the
        given arguments (its identity is the pointer, or its type). The series that already
        shows this identity is reused, else the next series is created; a function beyond
        the GRAPH_SERIES-th is ignored (null is returned). The points are computed again only
        when the identity or the hash of the arguments changed: n + 1 points at
        x = xmin + i (xmax - xmin) / n, y = f(x). */
    template <class F, class... A>
    Series* plot (F&& function, A&&... arguments)
    {
        if constexpr (vemra::internal::Plotting::isFunctionObject<F>())
        {
            static_assert (sizeof...(A) == 0, "a Function object plots with the arguments bound to it");
            return plotSeries (&function, static_cast<std::uint64_t> (function.hash()),
                               [&function] (double x) { return vemra::internal::Plotting::valueAt (function, x); });
        }
        else
        {
            static_assert (std::is_invocable_v<std::decay_t<F>&, double, A&...>,
                           "plot takes a function of x, then the function's further arguments");
            const void* identity = vemra::internal::Plotting::identityOf (function);
            if (identity == nullptr)
                return nullptr;

            auto& callable = function;
            return plotSeries (identity, vemra::internal::Plotting::hashOf (arguments...),
                               [&callable, &arguments...] (double x) {
                return static_cast<double> (callable (x, arguments...));
            });
        }
    }

    //==============================================================================
    /** Marks the graph dirty, clears both axis ranges and empties every series; no series
        is in use afterwards. */
    void clear()
    {
        dirty = true;
        axes = Axes();
        for (auto& series : data.items)
            series.clear();
        data.count = 0;
    }

    /** Limits the series count and every series' point count to n (0 for a negative n). */
    void truncate (int n)
    {
        const std::uint32_t limit = n > 0 ? static_cast<std::uint32_t> (n) : 0u;
        dirty = true;
        if (data.count > limit)
            data.count = limit;
        for (auto& series : data.items)
            if (series.count > limit)
                series.count = limit;
    }

    /** True when a series is in use or any series holds points. */
    bool isActive() const
    {
        if (data.count > 0)
            return true;
        for (auto& series : data.items)
            if (! series.isEmpty())
                return true;
        return false;
    }

    bool isDirty() const { return dirty; }
    void setDirty (bool isDirty = true) { dirty = isDirty; }
    Array<Series, GRAPH_SERIES>& getData() { return data; }
    const Array<Series, GRAPH_SERIES>& getData() const { return data; }

    /** The ranges the sound set (0 to 0 where it set none). */
    const Axes& getAxes() const { return axes; }

    /** Completes the given ranges (a view's copy of the user axes) from the data: a range
        that is not set is computed from series 0 to GRAPH_SERIES - 1, each series with points
        on that axis replacing what the ones before it gave; a range that then has equal, non-
        zero ends is widened to reach 0. */
    void getAxes (Axes& ranges) const
    {
        fill (ranges.x, &Point::x);
        fill (ranges.y, &Point::y);
    }

private:
    template <class Evaluate>
    Series* plotSeries (const void* identity, std::uint64_t hash, Evaluate&& evaluate)
    {
        Series* series = find (identity);
        if (series == nullptr)
        {
            series = data.add();
            if (series == nullptr)
                return nullptr;
            series->clear();
        }

        if (! axes.x.isValid())
            setAxis (axes.x, -1, 1);

        if (series->function == identity && series->hash == hash)
            return series;

        series->clear();
        const Axis range = axes.x;
        for (int i = 0; i <= plotIntervals; ++i)
        {
            const double x = range.min + i * (range.max - range.min) / plotIntervals;
            series->add (Point { x, evaluate (x) });
        }
        series->function = identity;
        series->hash = hash;
        dirty = true;
        return series;
    }

    Series* find (const void* identity)
    {
        for (std::uint32_t i = 0; i < data.count && i < (std::uint32_t) GRAPH_SERIES; ++i)
            if (data.items[i].function == identity)
                return &data.items[i];
        return nullptr;
    }

    void setAxis (Axis& axis, double min, double max)
    {
        if (axis.min == min && axis.max == max)
            return;
        axis = { min, max };
        dirty = true;
    }

    void fill (Axis& axis, double Point::*value) const
    {
        if (axis.isValid())
            return;

        axis = Axis();
        for (auto& series : data.items)
            takeRange (axis, series, value);

        // A single value gives a range from 0 to it (or from it to 0), so that it shows.
        if (! axis.isValid() && axis.max != 0)
            axis = { std::fmin (axis.max, 0.0), std::fmax (axis.max, 0.0) };
    }

    /** The range of the series' valid points (x finite, y not NaN) whose value on this axis
        is finite; an axis is left alone by a series without such points. Ends below 1e-10 or
        above 1e9 in magnitude become 0, and reversed ends both 0. */
    static void takeRange (Axis& axis, const Series& series, double Point::*value)
    {
        const std::uint32_t count = series.count < (std::uint32_t) POINTS ? series.count : (std::uint32_t) POINTS;
        bool found = false;

        for (std::uint32_t i = 0; i < count; ++i)
        {
            const Point& p = series.items[i];
            const double v = p.*value;
            if (! std::isfinite (p.x) || std::isnan (p.y) || ! std::isfinite (v))
                continue;

            if (! found)
                axis = { v, v };
            else
                axis = { std::fmin (axis.min, v), std::fmax (axis.max, v) };
            found = true;
        }

        const auto nearZeroOrHuge = [] (double end) { return std::fabs (end) < 1e-10 || std::fabs (end) > 1e9; };
        if (nearZeroOrHuge (axis.min))
            axis.min = 0;
        if (nearZeroOrHuge (axis.max))
            axis.max = 0;
        if (axis.min > axis.max)
            axis = Axis();
    }
};
} // namespace Generic

/** The graph of the DSP library and of its views: GRAPH_SERIES series of GRAPH_SIZE + 1
    points, laid out as the table below fixes. */
struct Graph : Generic::Graph<GRAPH_SIZE + 1>
{
    using Generic::Graph<GRAPH_SIZE + 1>::Graph;
    using Generic::Graph<GRAPH_SIZE + 1>::operator=;
};

namespace internal
{
/** The byte offsets of a graph record (64-bit, little-endian), which the plug-in relies on
    when it reads a graph written by another module or process. */
struct GraphLayout
{
    static constexpr std::size_t size = 2822680;
    static constexpr std::size_t axes = 8;         // x min, x max, y min, y max (doubles)
    static constexpr std::size_t seriesCount = 40; // u32
    static constexpr std::size_t series = 48;      // GRAPH_SERIES series, seriesSize apart
    static constexpr std::size_t dirty = 2822672;  // bool
    static constexpr std::size_t seriesCapacity = 4;

    // Inside one series.
    static constexpr std::size_t seriesSize = 705656;
    static constexpr std::size_t in = 8;          // f32, the last input
    static constexpr std::size_t pointCount = 16; // u32
    static constexpr std::size_t points = 24;     // {double x, double y} each
    static constexpr std::size_t pointCapacity = 44101;
    static constexpr std::size_t function = 705640; // pointer (an identity, never called)
    static constexpr std::size_t hash = 705648;     // u64
};

static_assert (GRAPH_SIZE == 44100 && GRAPH_SERIES == 4,
               "the graph crosses module boundaries: GRAPH_SIZE must stay 44100 and GRAPH_SERIES 4");
// The plug-in reads the graph of a 64-bit module it loads; a module of another target (a
// WebAssembly build) keeps its graph to itself, in its own layout.
#if VEMRA_PLUGIN_LAYOUT
static_assert (sizeof (void*) == 8 && sizeof (Point) == 16, "the graph record is the 64-bit layout");
static_assert (sizeof (Graph) == GraphLayout::size, "vemra::Graph must be 2,822,680 bytes");
static_assert (sizeof (Graph::Series) == GraphLayout::seriesSize, "a graph series must be 705,656 bytes");
static_assert (sizeof (Generic::Graph<GRAPH_SIZE + 1>) == sizeof (Graph), "vemra::Graph adds no data");

// offsetof on these polymorphic types is conditionally supported, and both compilers that
// build the SDK support it; they warn only to say that it is not portable.
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert (offsetof (Generic::Graph<GRAPH_SIZE + 1>, axes) == GraphLayout::axes, "graph axes at 8");
static_assert (offsetof (Generic::Graph<GRAPH_SIZE + 1>, data) + offsetof (decltype (Graph::data), count)
                   == GraphLayout::seriesCount,
               "graph series count at 40");
static_assert (offsetof (Generic::Graph<GRAPH_SIZE + 1>, data) + offsetof (decltype (Graph::data), items)
                   == GraphLayout::series,
               "graph series at 48");
static_assert (offsetof (Generic::Graph<GRAPH_SIZE + 1>, dirty) == GraphLayout::dirty, "graph dirty flag at 2,822,672");
static_assert (offsetof (Graph::Series, in) == GraphLayout::in, "series input at 8");
static_assert (offsetof (Graph::Series, count) == GraphLayout::pointCount, "series point count at 16");
static_assert (offsetof (Graph::Series, items) == GraphLayout::points, "series points at 24");
static_assert (offsetof (Graph::Series, function) == GraphLayout::function, "series function at 705,640");
static_assert (offsetof (Graph::Series, hash) == GraphLayout::hash, "series hash at 705,648");
 #pragma GCC diagnostic pop
#endif
static_assert (Graph::Series::capacity() == (int) GraphLayout::pointCapacity
                   && decltype (Graph::data)::capacity() == (int) GraphLayout::seriesCapacity,
               "44,101 points per series, 4 series");
} // namespace internal
} // namespace vemra

// The `graph` a sound draws into: a per-thread owner that creates its Graph on first use, so
// that a sound that never draws allocates nothing, and each thread draws its own graph (the
// adapters hand over the graph of the thread that processed). The owner offers the graph's
// operations; streaming into it appends values or plots functions:
//
//   graph (0, 1);                    x range
//   graph.plot (shape, drive);       a function of x, with its further arguments
//   in >> graph;  graph += {x, y};   data in series 0
//   out >> graph[1];                 data in series 1
#pragma once

#include "config.h"
#include "graph.h"
#include "perthread.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

namespace vemra
{
/** The per-thread lazy owner of a Graph; trivially destructible (see perthread.h). */
struct GraphPtr : internal::PerThread<Graph>
{
    using PerThread::PerThread;

    /** True when the thread's graph exists and is active; never creates the graph. */
    bool isActive() const { return get() != nullptr && get()->isActive(); }

    /** True when the thread's graph exists and is dirty; never creates the graph. */
    bool isDirty() const { return get() != nullptr && get()->isDirty(); }

    GraphPtr& operator() (double xmin, double xmax)
    {
        (**this) (xmin, xmax);
        return *this;
    }
    GraphPtr& operator() (double xmin, double xmax, double ymin, double ymax)
    {
        (**this) (xmin, xmax, ymin, ymax);
        return *this;
    }
    Graph::Series& operator[] (int index) { return (**this)[index]; }
    operator Graph::Series&() { return (**this)[0]; }

    void add (double y) { (**this).add (y); }
    GraphPtr& operator+= (double y)
    {
        **this += y;
        return *this;
    }
    GraphPtr& operator+= (const Point& point)
    {
        **this += point;
        return *this;
    }
    GraphPtr& operator+= (std::initializer_list<Point> points)
    {
        **this += points;
        return *this;
    }
    GraphPtr& operator= (std::initializer_list<Point> points)
    {
        **this = points;
        return *this;
    }

    template <class T, class = decltype (std::declval<Graph&>() << std::declval<T>())>
    GraphPtr& operator<< (T&& source)
    {
        **this << std::forward<T> (source);
        return *this;
    }

    template <class F, std::enable_if_t<internal::Plotting::isPlottable<F>(), int> = 0>
    GraphPtr& operator= (F&& function)
    {
        **this = std::forward<F> (function);
        return *this;
    }

    template <class F, class... A>
    Graph::Series* plot (F&& function, A&&... arguments)
    {
        return (**this).plot (std::forward<F> (function), std::forward<A> (arguments)...);
    }

    void clear() { (**this).clear(); }
    void truncate (int n) { (**this).truncate (n); }
    void setDirty (bool isDirty = true) { (**this).setDirty (isDirty); }
    Array<Graph::Series, GRAPH_SERIES>& getData() { return (**this).getData(); }
    const Axes& getAxes() { return (**this).getAxes(); }
    void getAxes (Axes& ranges) { (**this).getAxes (ranges); }
};

static_assert (std::is_trivially_destructible_v<GraphPtr>, "the per-thread graph owner must not register a destructor");

/** Streams into a graph as << does: functions are plotted, values appended to series 0. The
    flow operators would read a function object as a value, so graphs take their own. */
template <class Source, class = decltype (std::declval<Graph&>() << std::declval<Source>())>
inline Graph& operator>> (Source&& source, Graph& destination)
{
    return static_cast<Graph&> (destination << std::forward<Source> (source));
}

template <class Source, class = decltype (std::declval<Graph&>() << std::declval<Source>())>
inline GraphPtr& operator>> (Source&& source, GraphPtr& destination)
{
    return destination << std::forward<Source> (source);
}

namespace internal
{
/** The graphs this translation unit's `graph` created, freed when the module unloads. */
[[maybe_unused]] static ThreadObjects<Graph> graphs;
} // namespace internal

/** The calling thread's graph of this translation unit (a mini-plugin is one). */
[[maybe_unused]] static THREAD_LOCAL GraphPtr graph { internal::graphs };
} // namespace vemra

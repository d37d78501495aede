// Breakpoint envelopes: a list of (x, y) points walked by a ramp, with an optional loop, a
// release stage, and the ADSR built on them.
//
// Per-sample contract: process() and the post-increments run on the audio thread; they never
// allocate, lock or throw. Setting points, loops, ramps and lengths allocates and belongs
// outside the sample loop.
#pragma once

#include "generic.h"
#include "inlining.h"
#include "units.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace vemra
{
/** A generator that walks straight or shaped segments between points. In Time mode a point's
    x is the time in seconds at which its y is reached; in Rate mode x is the rate per sample
    at which the ramp moves towards y (0 jumps). */
struct Envelope : Generator
{
    /** A value that moves towards a target at a rate per sample. */
    struct Ramp : Generator
    {
        float target = 1;
        float rate = 0; // per sample
        bool active = false;

        /** Starts at v, at rest. */
        Ramp (float v = 1) { setValue (v); }

        /** Starts at start and moves to target over time seconds. */
        Ramp (float start, float target, float time)
        {
            setValue (start);
            setTime (time);
            setTarget (target);
        }

        /** Jumps to v and stops there. */
        void setValue (float v)
        {
            out = target = v;
            exact = v;
            active = false;
        }

        /** Moves towards t from now on; at rest when already there. */
        void setTarget (float t)
        {
            target = t;
            active = out.value != t;
        }

        void setRate (float r) { rate = r; }

        /** A rate that covers a distance of 1 in the given seconds; 0 seconds gives rate 0. */
        void setTime (float seconds)
        {
            const double samples = static_cast<double> (seconds) * fs.d;
            rate = seconds == 0 || samples == 0 ? 0.0f : static_cast<float> (1.0 / samples);
        }

        /** Returns the current value and advances one sample. */
        virtual signal operator++ (int) = 0;

    protected:
        double exact = 0; // the value in double, so that a long ramp does not drift in its steps

        // A ramp advances through its post-increment only, so reading it in a flow does not move it.
        void process() override {}
    };

    /** The default ramp: a straight line that stops exactly at its target. */
    struct Linear : Ramp
    {
        using Ramp::Ramp;

        signal operator++ (int) override
        {
            const signal current = out;
            if (active)
            {
                const double t = target;
                const double r = rate;
                const bool rising = exact < t;
                const double next = rising ? exact + r : exact - r;

                // A value within a thousandth of a step of the target is the target rounded; a
                // rate that cannot move the value (0, negative, NaN) would never arrive.
                if (r > 0 && (rising ? t - next : next - t) > r * 0.001)
                {
                    exact = next;
                    out = static_cast<float> (next);
                }
                else
                {
                    arrive();
                }
            }
            return current;
        }

    private:
        void arrive()
        {
            out = target;
            exact = target;
            active = false;
        }
    };

    enum Stage
    {
        Sustain,
        Release,
        Off
    };

    enum Mode
    {
        Time,
        Rate
    };

    struct Point
    {
        float x = 0, y = 0;
    };

    /** A chained list of points: Points (0, 1) (0.5, 0.2) (1, 0). */
    struct Points
    {
        std::vector<Point> list;

        Points() = default;
        Points (float x, float y) { (*this) (x, y); }

        Points& operator() (float x, float y)
        {
            list.push_back ({ x, y });
            return *this;
        }
    };

    /** Points start to end repeat while the envelope sustains; -1, -1 is no loop. */
    struct Loop
    {
        int start = -1, end = -1;

        bool isActive() const { return start >= 0; }
    };

    struct Follower;

    /** The constant 1: the single point (0, 1). */
    Envelope() : Envelope ({ Point { 0, 1 } }) {}

    Envelope (const Points& source) : points (source.list) { initialise(); }
    Envelope (std::initializer_list<Point> source) : points (source) { initialise(); }

    /** The other envelope's points and settings with a linear ramp of its own. */
    Envelope (const Envelope& other)
        : Generator (other), points (other.points), loop (other.loop), point (other.point), time (other.time),
          timeInc (other.timeInc), stage (other.stage), timing (other.timing)
    {
        linear.setValue (other.ramp->out);
        linear.target = other.ramp->target;
        linear.rate = other.ramp->rate;
        linear.active = other.ramp->active;
        held = other.held;
    }

    /** The other envelope's points, loop and mode, started from the first point. */
    Envelope& operator= (const Envelope& other)
    {
        if (this != &other)
        {
            points = other.points;
            timing = other.timing;
            initialise();
            loop = other.loop;
        }
        return *this;
    }

    Envelope& operator= (std::initializer_list<Point> source)
    {
        set (source);
        return *this;
    }
    Envelope& operator= (const Points& source)
    {
        set (source);
        return *this;
    }

    /** Replaces the points and starts again from the first. */
    void set (std::initializer_list<Point> source)
    {
        points.assign (source.begin(), source.end());
        initialise();
    }
    void set (const Points& source)
    {
        points = source.list;
        initialise();
    }

    /** Walks the points with another ramp (a copy of the one given), from the start. */
    template <class R, std::enable_if_t<std::is_base_of_v<Ramp, R>, int> = 0>
    void set (const R& shape)
    {
        shaped = std::make_shared<R> (shape);
        ramp = shaped.get();
        initialise();
    }

    /** Returns the current value and advances one sample. */
    signal operator++ (int)
    {
        process();
        return out;
    }

    /** Clears the loop and starts again from the first point. */
    void initialise()
    {
        loop = Loop();
        restart();
    }

    /** Back to the first point, sustaining. */
    void restart()
    {
        held = false;
        point = 0;
        time = 0;
        timeInc = fs.d > 0 ? 1.0 / fs.d : 0.0;
        stage = Sustain;

        if (points.empty())
        {
            ramp->setValue (1);
            out = 1;
            return;
        }

        ramp->setValue (points[0].y);
        out = points[0].y;
        if (points.size() >= 2)
            setTarget (points[1], points[0].x);
    }

    /** Time (the default: x values are times in seconds) or Rate (x values are rates per
        sample); applies from the next segment or initialisation. */
    void setMode (Mode m) { timing = m; }
    Mode mode() const { return timing; }

    /** Leaves the sustain and ramps to level over time seconds (a rate in Rate mode). */
    void release (float seconds, float level = 0)
    {
        stage = Release;
        setTarget ({ seconds, level }, 0);
    }

    /** Repeats points start to end while sustaining; ignored unless 0 <= start and end is a
        point. */
    void setLoop (int start, int end)
    {
        if (start >= 0 && end < static_cast<int> (points.size()))
        {
            loop = { start, end };
            held = false;
        }
    }

    /** Ends the loop; a sustaining envelope goes on to the point after the current one. */
    void resetLoop()
    {
        loop = Loop();
        held = false;
        if (stage == Sustain && hasNext())
            setTarget (points[(std::size_t) point + 1], points[(std::size_t) point].x);
    }

    /** Treats each x as the duration of its segment: the x values become running times, each
        point 10 microseconds after the previous so that no two coincide. */
    void sequence()
    {
        double total = 0;
        for (auto& p : points)
        {
            total += static_cast<double> (p.x) + 0.00001;
            p.x = static_cast<float> (total);
        }
        initialise();
    }

    /** The envelope's value at a time in seconds, interpolated between its points (the first
        y before the first point, the last after the last; 0 without points). */
    float at (float seconds) const
    {
        if (points.empty())
            return 0;

        Point previous { 0, points[0].y };
        for (const auto& p : points)
        {
            if (p.x >= seconds)
            {
                const float span = p.x - previous.x;
                if (! (span > 0))
                    return p.y;
                return previous.y + (p.y - previous.y) * (seconds - previous.x) / span;
            }
            previous = p;
        }
        return points.back().y;
    }

    /** Stretches the points so that the envelope lasts samples samples. */
    void resize (float samples)
    {
        const float length = getLength();
        if (length != 0 && fs.d > 0)
        {
            const double scale = static_cast<double> (samples) / (fs.d * static_cast<double> (length));
            for (auto& p : points)
                p.x = static_cast<float> (static_cast<double> (p.x) * scale);
        }
        initialise();
    }

    /** The last point's x (its time in Time mode); 0 without points. */
    float getLength() const { return points.empty() ? 0.0f : points.back().x; }

    bool finished() const { return stage == Off; }

    Stage getStage() const { return stage; }
    int getPoint() const { return point; }
    const std::vector<Point>& getPoints() const { return points; }
    const Loop& getLoop() const { return loop; }

    void reset() override { restart(); }

    VEMRA_SAMPLE_PATH void process() override
    {
        // Holding a loop of one point (an ADSR's sustain) with the linear ramp at rest: only
        // the clock moves, so the sample is the ramp's value without walking the stages.
        if (held && ramp == &linear && ! linear.active)
        {
            out = linear.out;
            time += timeInc;
            return;
        }

        // The linear ramp is called directly, so that the common case inlines.
        out = ramp == &linear ? linear.Linear::operator++ (0) : stepShaped();

        if (stage == Sustain)
        {
            time += timeInc;
            if (! ramp->active && ! held)
                arrive();
        }
        else if (stage == Release && ! ramp->active)
        {
            stage = Off;
        }
    }

protected:
    using Generator::set;

    std::vector<Point> points;
    Loop loop;
    int point = 0;
    double time = 0;    // seconds since the first point, in Time mode
    double timeInc = 0; // seconds per sample
    Stage stage = Sustain;
    Mode timing = Time;
    Linear linear;
    std::shared_ptr<Ramp> shaped; // a ramp of another shape, when set
    Ramp* ramp = &linear;         // the one in use
    bool held = false;            // holding a loop of one point

    bool hasNext() const { return static_cast<std::size_t> (point) + 1 < points.size(); }

    VEMRA_RARE_PATH signal stepShaped() { return (*ramp)++; }

    /** The ramp has stopped while sustaining: loop back, go on to the next point when its time
        has come, or turn off after the last one. Kept out of line: it runs once per point,
        and the per-sample path stays small enough to inline. */
    VEMRA_RARE_PATH void arrive()
    {
        if (loop.isActive() && point + 1 >= loop.end)
        {
            point = loop.start;
            ramp->setValue (points[(std::size_t) point].y);
            if (loop.start != loop.end && hasNext())
                setTarget (points[(std::size_t) point + 1], points[(std::size_t) point].x);

            // A loop of one point holds it: nothing changes until the loop or the stage does.
            held = loop.start == loop.end;
        }
        else if (hasNext() && (timing == Rate || reached (points[(std::size_t) point + 1].x)))
        {
            ++point;
            ramp->setValue (points[(std::size_t) point].y);
            if (hasNext())
                setTarget (points[(std::size_t) point + 1], points[(std::size_t) point].x);
        }
        else if (! hasNext())
        {
            stage = Off;
        }
    }

    /** Whether the time of a point has come: a point less than a hundredth of a sample after
        this sample (a time rounded to float, say) counts as reached on it. */
    bool reached (float x) const { return time + timeInc * 0.01 >= static_cast<double> (x); }

    /** Aims the ramp at p, starting at time start (Time mode) or at once (Rate mode). */
    void setTarget (Point p, float start)
    {
        held = false;
        if (timing == Rate)
        {
            time = 0;
            if (p.x == 0)
                ramp->setValue (p.y);
            else
            {
                ramp->setRate (p.x);
                ramp->setTarget (p.y);
            }
            return;
        }

        time = start;
        const double samples = (static_cast<double> (p.x) - static_cast<double> (start)) * fs.d;
        const double distance = std::fabs (static_cast<double> (p.y) - static_cast<double> (ramp->out.value));

        // A segment of no length is a jump.
        ramp->setRate (samples > 0 ? static_cast<float> (distance / samples) : std::numeric_limits<float>::infinity());
        ramp->setTarget (p.y);
    }
};

/** Attack, decay, sustain and release: rises to 1 over A seconds, falls to S over D, holds S
    until released, then falls to 0 over R. */
struct ADSR : Envelope
{
    param A = 0.5f, D = 0.5f, S = 1, R = 0.5f;

    ADSR() { apply (0.5f, 0.5f, 1, 0.5f); }
    ADSR (float attack, float decay, float sustain, float release) { apply (attack, decay, sustain, release); }

    using Envelope::set;

    void set (param attack, param decay, param sustain, param release) override
    {
        apply (attack, decay, sustain, release);
    }

    /** Falls to level over time seconds, or over R when time is 0. */
    void release (float seconds = 0, float level = 0) { Envelope::release (seconds == 0 ? R.value : seconds, level); }

private:
    /** Decay and release get 5 ms more, so that even a 0 setting moves without a click. */
    void apply (float attack, float decay, float sustain, float release)
    {
        A = attack;
        D = decay + 0.005f;
        S = sustain;
        R = release + 0.005f;
        points = { { 0, 0 }, { A, 1 }, { A + D, S } };
        initialise();
        setLoop (2, 2);
    }
};
} // namespace vemra

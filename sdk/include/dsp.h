// The helpers of C++-mode projects: oscillators, filters, a delay, a breakpoint envelope and
// wavetables on the Synthesis ToolKit, for sounds written directly against plugin.h.
//
// STK computes in double; these classes take and give float at their boundary, so a
// project's processing code reads the same as with the DSP library. Their sample rate is
// STK's, which the EFFECT and SYNTH exports set before the project's object is created.
// STK is one shared library per process: every C++-mode mini-plugin loaded in a host sees
// the rate of the one created last.
//
// The wavetables rest on STK's file loop with two additions of our own: a loop length that
// can be set below the data's length (a generated table carries guard samples past its
// cycle), and detaching the file, which keeps the samples and closes the file at once.
#pragma once

#include "plugin.h"
#include "stk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <vector>

//==============================================================================
// The exports set STK's sample rate through this hook.
template <>
struct MiniPlugin::LegacySampleRate<void>
{
    static void set (float rate)
    {
        if (rate > 0.0f && std::isfinite (rate))
            stk::Stk::setSampleRate (rate);
    }
};

// Each class gives float forms of STK's single-sample calls, which hide STK's block forms
// on purpose; those stay reachable through the STK base class.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

namespace DSP
{
namespace detail
{
constexpr double pi = 3.14159265358979323846;
constexpr double sqrt2 = 1.41421356237309504880;
} // namespace detail

/** STK's sample rate, as a float. */
inline float getSampleRate() { return static_cast<float> (stk::Stk::sampleRate()); }

//==============================================================================
/** A sine oscillator that remembers the frequency it was set to. */
class Sine : public stk::SineWave
{
public:
    explicit Sine (float hz = 0.0f) { setFrequency (hz); }

    void setFrequency (float hz)
    {
        frequency = hz;
        stk::SineWave::setFrequency (hz);
    }

    float getFrequency() const { return frequency; }

    float tick() { return static_cast<float> (stk::SineWave::tick()); }
    float lastOut() const { return static_cast<float> (stk::SineWave::lastOut()); }

private:
    float frequency = 0.0f;
};

/** A band-limited square wave. */
class Square : public stk::BlitSquare
{
public:
    explicit Square (float hz = 220.0f) : stk::BlitSquare (hz) {}

    float tick() { return static_cast<float> (stk::BlitSquare::tick()); }
    float lastOut() const { return static_cast<float> (stk::BlitSquare::lastOut()); }
};

/** A band-limited sawtooth wave. */
class Saw : public stk::BlitSaw
{
public:
    explicit Saw (float hz = 220.0f) : stk::BlitSaw (hz) {}

    float tick() { return static_cast<float> (stk::BlitSaw::tick()); }
    float lastOut() const { return static_cast<float> (stk::BlitSaw::lastOut()); }
};

/** White noise in [-1, 1]. */
class Noise : public stk::Noise
{
public:
    explicit Noise (unsigned int seed = 0) : stk::Noise (seed) {}

    float tick() { return static_cast<float> (stk::Noise::tick()); }
    float lastOut() const { return static_cast<float> (stk::Noise::lastOut()); }
};

//==============================================================================
/** A delay line with linear interpolation between samples. Delays outside 0 to the
    maximum are clamped: STK would report them as errors from the audio thread. */
class Delay : public stk::DelayL
{
public:
    explicit Delay (float samples = 0.0f, unsigned long maximum = 4095) : stk::DelayL (0.0, maximum)
    {
        setDelay (samples);
    }

    void setDelay (float samples)
    {
        const auto limit = static_cast<double> (getMaximumDelay());
        stk::DelayL::setDelay (std::clamp (std::isfinite (samples) ? double (samples) : 0.0, 0.0, limit));
    }

    float getDelay() const { return static_cast<float> (stk::DelayL::getDelay()); }

    float tick (float input) { return static_cast<float> (stk::DelayL::tick (input)); }
    float lastOut() const { return static_cast<float> (stk::DelayL::lastOut()); }
};

//==============================================================================
/** A biquad with float input and output; the base of the three filters below. */
class Filter : public stk::BiQuad
{
public:
    // The coefficients are this class's to recompute; STK would only warn about a new rate.
    Filter() { ignoreSampleRateChange(); }
    virtual ~Filter() = default;

    virtual float tick (float input) { return static_cast<float> (stk::BiQuad::tick (input)); }
    virtual float lastOut() const { return static_cast<float> (stk::BiQuad::lastOut()); }

protected:
    // The bilinear second-order Butterworth terms for cutoff f: K, n.
    static void butterworth (float f, double& K, double& K2, double& n)
    {
        K = std::tan (detail::pi * double (f) / stk::Stk::sampleRate());
        K2 = K * K;
        n = 1.0 / (1.0 + detail::sqrt2 * K + K2);
    }
};

/** A second-order Butterworth low-pass; 20,000 Hz until set. */
class LPF : public Filter
{
public:
    explicit LPF (float cutoff = 20000.0f) { setCutoff (cutoff); }

    void setCutoff (float f)
    {
        cutoff = f;
        double K, K2, n;
        butterworth (f, K, K2, n);
        setCoefficients (K2 * n, 2.0 * K2 * n, K2 * n, 2.0 * (K2 - 1.0) * n, (1.0 - detail::sqrt2 * K + K2) * n);
    }

    float getCutoff() const { return cutoff; }

private:
    float cutoff = 0.0f;
};

/** A second-order Butterworth high-pass; 0 Hz (everything passes) until set. */
class HPF : public Filter
{
public:
    explicit HPF (float cutoff = 0.0f) { setCutoff (cutoff); }

    void setCutoff (float f)
    {
        cutoff = f;
        double K, K2, n;
        butterworth (f, K, K2, n);
        setCoefficients (n, -2.0 * n, n, 2.0 * (K2 - 1.0) * n, (1.0 - detail::sqrt2 * K + K2) * n);
    }

    float getCutoff() const { return cutoff; }

private:
    float cutoff = 0.0f;
};

/** A band-pass made from a second-order all-pass: half the difference of the input and the
    all-pass output. The centre is kept between 20 Hz and 0.49 x the rate, the bandwidth
    (between the -3 dB points) between 0 and 0.24 x the rate; 1,000 Hz and 100 Hz until set.

    The all-pass is y = -c x + d (1 - c) x1 + x2 - d (1 - c) y1 + c y2; in STK's form, which
    subtracts its feedback terms, the stored a1 is d (1 - c) and a2 is -c. */
class BPF : public Filter
{
public:
    BPF (float centreHz = 1000.0f, float bandwidthHz = 100.0f) { set (centreHz, bandwidthHz); }

    void set (float centreHz, float bandwidthHz)
    {
        const auto rate = stk::Stk::sampleRate();
        centre = std::clamp (double (centreHz), 20.0, 0.49 * rate);
        bandwidth = std::clamp (double (bandwidthHz), 0.0, 0.24 * rate);

        const auto t = std::tan (detail::pi * bandwidth / rate);
        const auto c = (t - 1.0) / (t + 1.0);
        const auto d = -std::cos (2.0 * detail::pi * centre / rate);
        setCoefficients (-c, d * (1.0 - c), 1.0, d * (1.0 - c), -c);
    }

    /** The bandwidth is centre / q. */
    void setQ (float centreHz, float q) { set (centreHz, q > 0.0f ? centreHz / q : 0.0f); }

    float getCentre() const { return static_cast<float> (centre); }
    float getBandwidth() const { return static_cast<float> (bandwidth); }

    float tick (float input) override
    {
        const auto allPass = stk::BiQuad::tick (input);
        output = 0.5 * (double (input) - allPass);
        return static_cast<float> (output);
    }

    float lastOut() const override { return static_cast<float> (output); }

private:
    double centre = 0.0, bandwidth = 0.0, output = 0.0;
};

//==============================================================================
/** A breakpoint envelope on STK's linear envelope: points (x, y) where x is a time in
    seconds (or, in Rate mode, a rate per sample), an optional loop between two points, and
    the stages sustain (running the points), release and off. The default is the single
    point (0, 1) looped on itself: a constant 1. */
class Envelope : public stk::Envelope
{
public:
    struct Point
    {
        float x, y;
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

    Envelope() : points ({ { 0.0f, 1.0f } })
    {
        initialise();
        setLoop (0, 0);
    }

    Envelope (std::initializer_list<Point> list) { set (list); }

    Envelope& operator= (std::initializer_list<Point> list)
    {
        set (list);
        return *this;
    }

    void set (std::initializer_list<Point> list) { set (std::vector<Point> (list)); }

    void set (std::vector<Point> list)
    {
        points = std::move (list);
        initialise();
    }

    void setMode (Mode m) { timing = m; }
    Mode mode() const { return timing; }

    /** Loops from point start back to it on reaching point end; refused unless start >= 0
        and end is a point. */
    void setLoop (int start, int end)
    {
        if (start >= 0 && end < int (points.size()))
        {
            loopStart = start;
            loopEnd = end;
        }
    }

    void resetLoop()
    {
        loopStart = loopEnd = -1;

        if (stage == Sustain && point + 1 < int (points.size()))
            target (points[size_t (point + 1)], time);
    }

    /** Ramps to level over the given seconds, then ends. */
    void release (float seconds, float level = 0.0f)
    {
        stage = Release;
        const auto saved = timing;
        timing = Time;
        target ({ seconds, level }, 0.0);
        timing = saved;
    }

    /** Turns x values given as durations into absolute times. */
    void sequence()
    {
        float t = 0.0f;
        for (auto& p : points)
        {
            t += p.x + 0.00001f;
            p.x = t;
        }

        initialise();
    }

    /** Stretches the envelope to the given length in samples. */
    void resize (float samples)
    {
        const auto old = getLength();
        if (old != 0.0f)
            for (auto& p : points)
                p.x *= samples / (getSampleRate() * old);

        initialise();
    }

    float getLength() const { return points.empty() ? 0.0f : points.back().x; }
    bool finished() const { return stage == Off; }
    Stage getStage() const { return stage; }

    /** The envelope's value at a time, by linear interpolation over the points. */
    float at (float seconds) const
    {
        if (points.empty())
            return 0.0f;

        Point previous { 0.0f, points.front().y };
        for (const auto& p : points)
        {
            if (p.x >= seconds)
            {
                const auto span = p.x - previous.x;
                return span > 0.0f ? previous.y + (p.y - previous.y) * (seconds - previous.x) / span : p.y;
            }

            previous = p;
        }

        return points.back().y;
    }

    /** Clears the loop and starts again from the first point. */
    void initialise()
    {
        loopStart = loopEnd = -1;
        restart();
    }

    void restart()
    {
        point = 0;
        time = 0.0;
        stage = Sustain;

        if (points.empty())
            return setValue (1.0);

        setValue (points.front().y);

        if (points.size() > 1)
            target (points[1], points[0].x);
    }

    /** The value before this sample's step, as the envelope's output. */
    float tick()
    {
        const auto out = static_cast<float> (value_);
        stk::Envelope::tick();

        if (stage == Sustain)
            advance();
        else if (stage == Release && getState() == 0)
            stage = Off;

        return out;
    }

    float operator()() { return tick(); }

private:
    void advance()
    {
        time += 1.0 / stk::Stk::sampleRate();

        if (getState() != 0)
            return;

        const auto count = int (points.size());

        if (loopStart >= 0 && point + 1 >= loopEnd)
        {
            point = loopStart;
            setValue (points[size_t (point)].y);

            if (loopStart != loopEnd && point + 1 < count)
                target (points[size_t (point + 1)], points[size_t (point)].x);
        }
        else if (point + 1 < count && (timing == Rate || time >= points[size_t (point + 1)].x))
        {
            ++point;
            setValue (points[size_t (point)].y);

            if (point + 1 < count)
                target (points[size_t (point + 1)], points[size_t (point)].x);
        }
        else
        {
            stage = Off;
        }
    }

    // Sets the ramp towards p from time t.
    void target (const Point& p, double t)
    {
        if (timing == Rate)
        {
            time = 0.0;
            if (p.x == 0.0f)
                return setValue (p.y);

            setRate (std::abs (p.x));
            return setTarget (p.y);
        }

        time = t;
        const auto span = (double (p.x) - t) * stk::Stk::sampleRate();

        // A point at or before the ramp's start is reached at once.
        if (! (span > 0.0))
            return setValue (p.y);

        setRate (std::abs (double (p.y) - value_) / span);
        setTarget (p.y);
    }

    std::vector<Point> points;
    int loopStart = -1, loopEnd = -1;
    int point = 0;
    double time = 0.0;
    Stage stage = Sustain;
    Mode timing = Time;
};

//==============================================================================
/** A looping wavetable on STK's file loop: a loaded sound file, or one generated from a
    function or an envelope. A file plays at its own pitch at the base frequency (middle C,
    261.626 Hz); a generated table holds one cycle per second and its base is 1 Hz, so
    setFrequency(f) plays it at f Hz either way. */
class Wavetable : protected stk::FileLoop
{
public:
    /** Extra samples a generated table carries past its loop, so interpolation and offsets
        read on into the next cycle. */
    static constexpr unsigned long guardSamples = 128;

    // Whole files are read into memory (never streamed), so a table can be detached.
    Wavetable() : stk::FileLoop (std::numeric_limits<unsigned long>::max()) { clearData(); }

    explicit Wavetable (const char* file) : Wavetable() { load (file); }

    Wavetable (const Wavetable&) = delete;
    Wavetable& operator= (const Wavetable&) = delete;

    /** Reads a sound file whole and detaches it; false (and an empty table) when it cannot
        be read. */
    bool load (const char* file)
    {
        // A missing file is this call's result; STK would also print it into the host's output.
        std::error_code error;
        if (file == nullptr || ! std::filesystem::is_regular_file (file, error))
        {
            clearData();
            return false;
        }

        try
        {
            stk::FileLoop::openFile (file, false, true);
            detachFile();
            baseFrequency = 261.626f;
            return true;
        }
        catch (const stk::StkError&)
        {
            clearData();
            return false;
        }
    }

    /** Closes the file and keeps its samples in memory. */
    void detachFile()
    {
        file_.close();
        finished_ = false;
    }

    /** Fills one second plus the guard samples with f(phase), phase = 2 pi x / rate. */
    template <typename Function>
    void generate (Function&& f)
    {
        fill (size_t (getSampleRate()) + guardSamples, [&] (double phase) { return f (phase); });
    }

    template <typename Function, typename A>
    void generate (Function&& f, A a)
    {
        fill (size_t (getSampleRate()) + guardSamples, [&] (double phase) { return f (phase, a); });
    }

    template <typename Function, typename A, typename B>
    void generate (Function&& f, A a, B b)
    {
        fill (size_t (getSampleRate()) + guardSamples, [&] (double phase) { return f (phase, a, b); });
    }

    /** Samples the envelope over one second, from its start. */
    Wavetable& operator= (Envelope& envelope)
    {
        envelope.restart();
        const auto length = static_cast<size_t> (getSampleRate());
        resizeData (length + guardSamples);

        for (size_t i = 0; i < length + guardSamples; ++i)
            data_[i] = envelope.tick();

        finishData (length);
        baseFrequency = 1.0f;
        return *this;
    }

    /** Maps every sample through f(sample[, a[, b]]). */
    template <typename Function>
    void distort (Function&& f)
    {
        map ([&] (double x) { return f (x); });
    }

    template <typename Function, typename A>
    void distort (Function&& f, A a)
    {
        map ([&] (double x) { return f (x, a); });
    }

    template <typename Function, typename A, typename B>
    void distort (Function&& f, A a, B b)
    {
        map ([&] (double x) { return f (x, a, b); });
    }

    /** Plays at f / base times the recorded speed (a file recorded at another rate than
        STK's keeps its pitch). */
    void setFrequency (float f)
    {
        const auto dataRate = data_.dataRate();
        const auto speed = dataRate > 0.0 ? dataRate / stk::Stk::sampleRate() : 1.0;
        setRate (double (f) / baseFrequency * speed);
    }
    void setRate (double rate) { stk::FileLoop::setRate (rate); }

    void setBaseFrequency (float hz) { baseFrequency = hz; }
    float getBaseFrequency() const { return baseFrequency; }

    /** Reads this many samples ahead of the playing position. */
    void setOffset (float samples) { phaseOffset_ = samples; }

    /** Loops over the first `samples` samples of the data (at least 1, at most all). */
    void setLength (unsigned long samples)
    {
        const auto available = data_.frames() > 0 ? data_.frames() - 1 : 0;
        fileSize_ = std::min<unsigned long> (std::max<unsigned long> (samples, 1), available);
    }

    /** The loop length in samples. */
    unsigned long getSize() const { return fileSize_; }

    /** The sample at index, or 0 outside the data. */
    float operator[] (unsigned long index) const
    {
        return index < data_.frames() ? static_cast<float> (data_[index * data_.channels()]) : 0.0f;
    }

    void reset() { stk::FileLoop::reset(); }

    /** The next sample; 0 for an empty table. */
    float tick() { return fileSize_ > 0 ? static_cast<float> (stk::FileLoop::tick()) : 0.0f; }

    float lastOut() { return fileSize_ > 0 ? static_cast<float> (stk::FileLoop::lastOut()) : 0.0f; }

    using stk::FileLoop::addPhase;
    using stk::FileLoop::addTime;
    using stk::FileLoop::channelsOut;

protected:
    template <typename Generate>
    void fill (size_t frames, Generate&& generate)
    {
        resizeData (frames);
        const auto rate = stk::Stk::sampleRate();

        for (size_t x = 0; x < frames; ++x)
            data_[x] = generate (2.0 * detail::pi * double (x) / rate);

        finishData (frames - guardSamples);
        baseFrequency = 1.0f;
    }

    template <typename Map>
    void map (Map&& f)
    {
        for (size_t i = 0; i < data_.size(); ++i)
            data_[i] = f (data_[i]);
    }

    // One channel of frames samples plus the one that interpolation reads past the end.
    void resizeData (size_t frames)
    {
        file_.close();
        data_.resize (frames + 1, 1, 0.0);
        data_.setDataRate (stk::Stk::sampleRate());
    }

    void finishData (unsigned long loopLength)
    {
        data_[data_.frames() - 1] = data_[0];
        lastFrame_.resize (1, 1, 0.0);
        chunking_ = false;
        finished_ = false;
        time_ = 0.0;
        setLength (loopLength);
        setRate (rate_ != 0.0 ? rate_ : 1.0);
    }

    void clearData()
    {
        data_.resize (0, 1);
        lastFrame_.resize (1, 1, 0.0);
        fileSize_ = 0;
        time_ = 0.0;
    }

    float baseFrequency = 261.626f;
};

/** A sound held whole in memory, as a wavetable that knows its duration. */
class Buffer : public Wavetable
{
public:
    Buffer() = default;
    explicit Buffer (const char* file) : Wavetable (file) {}

    /** The length in seconds at STK's rate. */
    float getDuration() const { return float (getSize()) / getSampleRate(); }
};

//==============================================================================
/** A growable list. */
template <typename T>
class Array
{
public:
    void add (const T& item) { items.push_back (item); }

    /** Removes the first item equal to the given one, if any. */
    void remove (const T& item)
    {
        const auto found = std::find (items.begin(), items.end(), item);
        if (found != items.end())
            items.erase (found);
    }

    int size() const { return int (items.size()); }
    void clear() { items.clear(); }

    T& operator[] (int index) { return items[size_t (index)]; }
    const T& operator[] (int index) const { return items[size_t (index)]; }

    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

private:
    std::vector<T> items;
};

//==============================================================================
namespace detail
{
/** A synth's legacy wavetables: "<folder>Sound00.wav" to "<folder>Sound15.wav". */
struct LoadedWavetables : MiniPlugin::WavetableSet
{
    explicit LoadedWavetables (const char* folder)
    {
        for (int i = 0; i < count; ++i)
        {
            char path[1024];
            std::snprintf (path, sizeof (path), "%sSound%02d.wav", folder != nullptr ? folder : "", i);
            tables[i].load (path); // a missing or unreadable file leaves its table empty
        }
    }

    Wavetable* get (int index) override { return index >= 0 && index < count ? &tables[index] : nullptr; }

    static constexpr int count = 16;
    Wavetable tables[count];
};
} // namespace detail
} // namespace DSP

#pragma GCC diagnostic pop

inline MiniPlugin::Synth::Synth (const char* resourceFolder)
{
    wavetables = new DSP::detail::LoadedWavetables (resourceFolder);
}

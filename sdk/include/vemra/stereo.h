// The stereo forms (namespace Stereo, also reachable as stereo): the stereo signal and
// frame, the generic objects over it, buffers made of a left and a right mono buffer, and
// the stereo effect and sound. The stereo notes and synth are in stereosynth.h, the stereo
// delay (Stereo::Delay) in delay.h, which this header brings in.
//
// Inside namespace Stereo, `signal` is the stereo signal (signals<2>); vemra::signal is the
// mono one.
#pragma once

#include "bank.h"
#include "blockloops.h"
#include "buffer.h"
#include "delay.h"
#include "generic.h"
#include "interleaved.h"
#include "known.h"
#include "oscillator.h"
#include "operands.h"
#include "operators.h"
#include "pluginbase.h"
#include "signals.h"
#include "through.h"
#include "virtualloops.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace vemra
{
namespace Stereo
{
using signal = signals<2>;

/** A stereo sample in place: references to a left and a right mono sample (of two buffers,
    say). It reads as a stereo signal and takes one (assigning, streaming, element-wise
    arithmetic). */
struct frame
{
    vemra::signal& l;
    vemra::signal& r;

    frame (vemra::signal& left, vemra::signal& right) : l (left), r (right) {}
    frame (const frame&) = default;

    operator signal() const { return signal (l, r); }

    frame& operator= (const signal& value)
    {
        l = value.l;
        r = value.r;
        return *this;
    }

    frame& operator= (const frame& other) { return *this = static_cast<signal> (other); }

    template <class T, std::enable_if_t<std::is_convertible_v<T&&, signal>, int> = 0>
    frame& operator<< (T&& value)
    {
        return *this = traits::channelsValueOf<2> (std::forward<T> (value));
    }

    frame& operator+= (const signal& value) { return *this = static_cast<signal> (*this) + value; }
    frame& operator-= (const signal& value) { return *this = static_cast<signal> (*this) - value; }
    frame& operator*= (const signal& value) { return *this = static_cast<signal> (*this) * value; }
    frame& operator/= (const signal& value) { return *this = static_cast<signal> (*this) / value; }

    /** The mean of the two channels. */
    vemra::signal mono() const { return (l.value + r.value) * 0.5f; }

    static constexpr int channels() { return 2; }
};

// The element-wise operators of signals, with a frame on either side.
#define VEMRA_STEREO_FRAME_OPERATOR(op)                                                  \
 template <class T, class = decltype (std::declval<signal>() op std::declval<T>())>      \
 inline signal operator op (const frame& a, T&& b)                                       \
 {                                                                                       \
  return static_cast<signal> (a) op std::forward<T> (b);                                 \
 }                                                                                       \
 template <class T, std::enable_if_t<! std::is_same_v<std::decay_t<T>, frame>, int> = 0, \
           class = decltype (std::declval<T>() op std::declval<signal>())>               \
 inline signal operator op (T&& a, const frame& b)                                       \
 {                                                                                       \
  return std::forward<T> (a) op static_cast<signal> (b);                                 \
 }

VEMRA_STEREO_FRAME_OPERATOR (+)
VEMRA_STEREO_FRAME_OPERATOR (-)
VEMRA_STEREO_FRAME_OPERATOR (*)
VEMRA_STEREO_FRAME_OPERATOR (/)
#undef VEMRA_STEREO_FRAME_OPERATOR

using Input = Generic::Input<signal>;
using Output = Generic::Output<signal>;
using Generator = Generic::Generator<signal>;
using Modifier = Generic::Modifier<signal>;
using Oscillator = Generic::Oscillator<signal>;

/** Two objects of type T side by side, channel 0 left and channel 1 right. */
template <class T>
using Bank = vemra::Bank<T, 2>;

/** A stereo buffer: a left and a right mono buffer walked together. */
struct buffer
{
    vemra::buffer& left;
    vemra::buffer& right;

    buffer (vemra::buffer& l, vemra::buffer& r) : left (l), right (r) {}

    /** True when either cursor has reached its end. */
    bool finished() const { return left.finished() || right.finished(); }

    void rewind (int offset = 0)
    {
        left.rewind (offset);
        right.rewind (offset);
    }

    /** The frame at the cursor. */
    operator signal() const { return signal (static_cast<vemra::signal> (left), static_cast<vemra::signal> (right)); }

    /** Frame index (masked as the mono buffers mask it). */
    frame operator[] (int index) { return frame (left[index], right[index]); }

    /** Returns the frame at the cursor and advances. */
    signal operator++ (int) { return signal (left++, right++); }

    /** Write, add to or scale the frame at the cursor; none advances. */
    buffer& operator= (const signal& value)
    {
        left = value.l;
        right = value.r;
        return *this;
    }
    buffer& operator+= (const signal& value)
    {
        left += value.l;
        right += value.r;
        return *this;
    }
    buffer& operator*= (const signal& value)
    {
        left *= value.l;
        right *= value.r;
        return *this;
    }
    buffer& operator<< (const signal& value) { return *this = value; }
};

namespace interleaved
{
/** Interleaved stereo frames (L, R, L, R, ...). */
using buffer = vemra::interleaved::buffer<2>;
} // namespace interleaved

/** A stereo effect: process() turns the stereo `in` into `out` (a pass-through unless
    overridden). Per-sample contract as for the mono effect: never allocate, lock, wait or
    throw in process(), prepare() or the input hook. */
struct Effect : Plugin, Modifier
{
    /** Runs once per block, before its first frame. */
    virtual void prepare() {}

    void process() override { out = in; }

    /** One block of two mono buffers, in place, frame by frame as the mono effect does. */
    virtual void process (Stereo::buffer block)
    {
        if (blockLoop && internal::channelsApart (block))
            return blockLoop (*this, block);

        internal::VirtualLoops::modify<Effect> (*this, block);
    }

    /** One block of interleaved frames, in place. */
    virtual void process (interleaved::buffer& block) { internal::VirtualLoops::modify<Effect> (*this, block); }

    /** The two-buffer block loop above for an object that is exactly a T (see known.h). */
    template <class T>
    static void processAs (Effect& object, Stereo::buffer block)
    {
        internal::BlockLoops::modify<Effect, T, Stereo::buffer> (object, block);
    }

    /** The same loop reading the host's inputs and writing its outputs (see through.h). */
    template <class T>
    static void processThroughAs (Effect& object, const internal::Through& block)
    {
        internal::BlockLoops::through<Effect, T> (object, block);
    }

    /** The two-buffer block process declared here, which a class may override. */
    using BlockProcess = void (Effect::*) (Stereo::buffer);
    static constexpr BlockProcess blockProcess() { return &Effect::process; }

    internal::BlockLoop<Effect, Stereo::buffer> blockLoop;
    internal::ThroughLoop<Effect> throughLoop { internal::reachedBy (static_cast<const Effect&> (*this),
                                                                     blockProcess()) };
};

/** A stereo sound: it generates its output; out = 0 unless process() is overridden. */
struct Sound : Effect
{
    void process() override { out = 0; }
    using Effect::process;
};
} // namespace Stereo

namespace traits
{
/** A frame takes stereo values in flows: x >> frame. */
template <>
struct FlowParticipant<Stereo::frame> : std::true_type
{};
template <>
struct FlowParticipant<Stereo::buffer> : std::true_type
{};
} // namespace traits
} // namespace vemra

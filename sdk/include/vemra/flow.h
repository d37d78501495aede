// The flow operators, the language in which sounds are written:
//
//   in * gain >> out;            a value streamed into a signal is assigned to it
//   in >> lpf >> out;            an input object receives the value (running its input hook);
//                                an object used as a source processes once on the way out
//   x >> tanh >> out;            a value streamed into a float function gives its result
//   delay << in + delay * 0.5;   feedback: stores without processing the destination
//
// source >> destination calls destination.input(source) when the destination is an input
// object, and destination << source otherwise; either way the source is converted once to
// the signal type the destination takes. The result is the destination (or what its <<
// returns, such as the value of a maths stage), so a >> b >> c runs left to right.
#pragma once

#include "buffer.h"
#include "inlining.h"
#include "interleaved.h"
#include "operands.h"

#include <type_traits>
#include <utility>

namespace vemra
{
namespace traits
{
template <>
struct FlowParticipant<buffer> : std::true_type
{};
template <>
struct FlowParticipant<variable::buffer> : std::true_type
{};
template <int N>
struct FlowParticipant<interleaved::buffer<N>> : std::true_type
{};
template <>
struct FlowParticipant<Matrix> : std::true_type
{};

template <class Source, class Destination, class = void>
struct Feeds : std::false_type
{};

template <class Source, class Destination>
struct Feeds<Source, Destination, std::void_t<decltype (std::declval<Destination>() << std::declval<Source>())>>
    : std::true_type
{};

/** Whether the destination takes what the source object produces (so that the object can
    be read directly before it is handed over). */
template <class Source, class Destination>
constexpr bool takesObjectOutput()
{
    if constexpr (isObject<Source>)
        return Feeds<ObjectSignalOf<Source>, Destination>::value;
    else
        return false;
}

/** Whether source >> destination is a flow: one side is the library's, the destination is
    not a plain number, and it can take the source. */
template <class Source, class Destination>
constexpr bool flowsInto()
{
    constexpr bool eitherFlows = isFlowType<Source> || isFlowType<Destination>;

    if constexpr (std::is_arithmetic_v<Bare<Destination>> || ! eitherFlows)
        return false;
    else if constexpr (isInput<Destination>)
        return std::is_convertible_v<Source&&, InputSignalOf<Destination>>;
    else
        return Feeds<Source, Destination>::value;
}
} // namespace traits

/** Streams source into destination (see the top of this file). */
template <class Source, class Destination, std::enable_if_t<traits::flowsInto<Source, Destination>(), int> = 0>
VEMRA_SAMPLE_PATH decltype (auto) operator>> (Source&& source, Destination&& destination)
{
    if constexpr (traits::isInput<Destination>)
    {
        using S = traits::InputSignalOf<Destination>;
        Generic::Dispatch<S>::feed (destination, traits::convert<S> (std::forward<Source> (source)));
        return static_cast<Destination&> (destination);
    }
    else if constexpr (traits::takesObjectOutput<Source, Destination>())
    {
        return std::forward<Destination> (destination)
            << traits::convert<traits::ObjectSignalOf<Source>> (std::forward<Source> (source));
    }
    else if constexpr (traits::isObject<Source> && traits::SumsToMono<traits::Bare<Source>>::value
                       && ! std::is_const_v<
                           std::remove_reference_t<Source>> && traits::Feeds<signal, Destination>::value)
    {
        return std::forward<Destination> (destination) << traits::convert<signal> (std::forward<Source> (source));
    }
    else
    {
        return std::forward<Destination> (destination) << std::forward<Source> (source);
    }
}

/** Streams a value into a unary float function and returns the function's result (as a
    signal, so that the flow can go on: x >> tanh >> out). */
template <class Source, std::enable_if_t<std::is_convertible_v<Source&&, signal>, int> = 0>
VEMRA_SAMPLE_PATH signal operator>> (Source&& source, float (*function) (float))
{
    return function (traits::convert<signal> (std::forward<Source> (source)).value);
}

namespace Generic
{
using vemra::operator>>;
} // namespace Generic
} // namespace vemra

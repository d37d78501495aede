// How the arithmetic, flow and maths operators see their operands: numbers, mono signal
// values (signals and anything registered as one, such as controls), multi-channel values
// (signals<N>) and objects (generators and modifiers, which process once when read).
//
// A later part of the library registers a type of its own as a mono value by specialising
// traits::MonoValue, or as a flow participant by specialising traits::FlowParticipant.
#pragma once

#include "dispatch.h"
#include "generic.h"
#include "inlining.h"
#include "scalar.h"
#include "signal.h"
#include "signals.h"

#include <type_traits>
#include <utility>

namespace vemra
{
namespace traits
{
template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

/** Types read as a mono value without processing anything (specialise for new ones). */
template <class T>
struct MonoValue : std::is_base_of<signal, T>
{};

/** Types that take part in flow expressions beyond values and objects (buffers, stages...). */
template <class T>
struct FlowParticipant : std::false_type
{};

template <class T>
constexpr bool isNumber = std::is_arithmetic_v<Bare<T>> || std::is_same_v<Bare<T>, constant>;

template <class T>
constexpr bool isMono = MonoValue<Bare<T>>::value;

template <class T>
constexpr bool isMulti = internal::IsSignals<Bare<T>>::value;

/** S when T derives from Base<S>, else void. */
template <template <class> class Base, class T, class S>
using SignalIfDerived = std::conditional_t<std::is_base_of_v<Base<S>, T>, S, void>;

template <class T, class = void>
struct ObjectSignal
{
    using type = void;
};
template <class T>
struct ObjectSignal<T, std::void_t<typename T::OutputSignal>>
{
    using type = SignalIfDerived<Generic::Output, T, typename T::OutputSignal>;
};

template <class T, class = void>
struct InputSignal
{
    using type = void;
};
template <class T>
struct InputSignal<T, std::void_t<typename T::InputSignal>>
{
    using type = SignalIfDerived<Generic::Input, T, typename T::InputSignal>;
};

/** For an object (a generator or modifier), the signal type it produces; else void. */
template <class T>
using ObjectSignalOf = typename ObjectSignal<Bare<T>>::type;

template <class T>
constexpr bool isObject = ! std::is_void_v<ObjectSignalOf<T>>;

/** For an input object (a modifier, say), the signal type it receives; else void. */
template <class T>
using InputSignalOf = typename InputSignal<Bare<T>>::type;

template <class T>
constexpr bool isInput = ! std::is_void_v<InputSignalOf<T>>;

/** Channels of an arithmetic operand: 0 for mono values and numbers, N for signals<N> and
    objects producing them, -1 for anything that is not an operand. */
template <class T>
constexpr int channelsOf()
{
    if constexpr (isNumber<T> || isMono<T>)
        return 0;
    else if constexpr (isMulti<T>)
        return Bare<T>::channels();
    else if constexpr (isObject<T>)
    {
        if constexpr (internal::IsSignals<ObjectSignalOf<T>>::value)
            return ObjectSignalOf<T>::channels();
        else if constexpr (std::is_same_v<ObjectSignalOf<T>, signal>)
            return 0;
        else
            return -1;
    }
    else
        return -1;
}

template <class T>
constexpr bool isFlowType = isMono<T> || isMulti<T> || isObject<T> || isInput<T> || FlowParticipant<Bare<T>>::value;

template <class C>
C classOfMonoConversion (signal (C::*)());

template <class T>
auto monoConversionProbe (int) -> decltype (classOfMonoConversion (&T::operator signal));
template <class T>
void monoConversionProbe (...);

template <class T, class = void>
struct SumsToMono : std::false_type
{};

/** Multi-channel objects whose mono reading is their processed channels' sum (a Bank,
    naming itself as MonoBySum) while their own class still gives that conversion. */
template <class T>
struct SumsToMono<T, std::void_t<typename T::MonoBySum>>
    : std::is_same<decltype (monoConversionProbe<T> (0)), typename T::MonoBySum>
{};

template <class T, class = void>
struct ScalesItself : std::false_type
{};

/** Objects whose own operator* takes a number or mono value on the right (an FM operator
    takes it as its amplitude), naming themselves as ScaledByNumber. */
template <class T>
struct ScalesItself<T, std::void_t<typename T::ScaledByNumber>> : std::true_type
{};

/** Whether a * b is a's own operator rather than the library's arithmetic (a const object
    cannot take a new scale, and reads as its last output as usual). */
template <class A, class B>
constexpr bool isOwnScaling = ScalesItself<Bare<A>>::value
    && ! std::is_const_v<std::remove_reference_t<A>> && (isNumber<B> || isMono<B>);

/** Converts a source to S, as copy-initialisation would; an object that yields S processes
    once (unless const), through a direct call when its exact type is known. */
template <class S, class T>
VEMRA_SAMPLE_PATH S convert (T&& x)
{
    constexpr bool isChanging = ! std::is_const_v<std::remove_reference_t<T>>;

    if constexpr (isObject<T> && std::is_same_v<ObjectSignalOf<T>, S> && isChanging)
        return Generic::Dispatch<S>::pull (x);
    else if constexpr (isObject<T> && std::is_same_v<S, signal> && SumsToMono<Bare<T>>::value && isChanging)
    {
        // The object's own conversion would test its type against the class that declares
        // the conversion; here the flow still knows the type it was given (a final class
        // derived from a Bank, say).
        return Generic::Dispatch<ObjectSignalOf<T>>::pull (x).sum();
    }
    else
    {
        const S v = std::forward<T> (x);
        return v;
    }
}

/** Reads a mono operand as a float: numbers are converted, objects process once (unless
    const), registered mono values give their value. */
template <class T>
VEMRA_SAMPLE_PATH float valueOf (T&& x)
{
    if constexpr (isNumber<T> || isMono<T>)
        return static_cast<float> (x);
    else
        return convert<signal> (std::forward<T> (x)).value;
}

/** Reads an operand as a signals<N> (mono ones broadcast); objects process once. A
    signals<N> operand is handed back by reference: the arithmetic then reads each channel as
    a float, as the stores that wrote them did, which lets the compiler keep a member such as
    a sound's `in` in registers across a block (a whole-value copy would not). The operand
    outlives the expression that reads it. */
template <int N, class T>
VEMRA_SAMPLE_PATH decltype (auto) channelsValueOf (T&& x)
{
    if constexpr (channelsOf<T>() == 0)
        return signals<N> (valueOf (std::forward<T> (x)));
    else if constexpr (isMulti<T>)
        return static_cast<const signals<N>&> (x);
    else
        return convert<signals<N>> (std::forward<T> (x));
}

/** Whether a op b is the library's arithmetic, and its result type. */
template <class A, class B>
struct Arithmetic
{
    static constexpr int a = channelsOf<A>();
    static constexpr int b = channelsOf<B>();
    static constexpr bool bothNumbers = isNumber<A> && isNumber<B>;
    static constexpr bool enabled = a >= 0 && b >= 0 && ! bothNumbers && (a == 0 || b == 0 || a == b);
    static constexpr int channels = a > b ? a : b;
    using type = std::conditional_t<channels == 0, signal, signals<(channels > 0 ? channels : 1)>>;
};
} // namespace traits
} // namespace vemra

// The generic object model of the DSP library: inputs, outputs, generators and modifiers,
// each a template on the signal type it carries (the mono forms in namespace vemra use
// signal). Sounds are built from such objects joined by the flow operators of flow.h.
//
// Per-sample contract: process() and the input hook run on the audio thread once per
// sample. They must never allocate, lock, log, wait or throw.
#pragma once

#include "inlining.h"
#include "signal.h"
#include "signals.h"

#include <cstddef>
#include <tuple>
#include <typeinfo>
#include <type_traits>
#include <utility>

namespace vemra
{
namespace internal
{
struct Known;

/** The class that declares the member function without arguments a pointer names, as a
    pointer (that class may be abstract); for unevaluated operands only. */
template <class C>
C* classOfNullary (void (C::*)());
} // namespace internal

namespace Generic
{
template <class S>
struct Dispatch;

/** An object that receives one value per sample in `in`. */
template <class S>
struct Input
{
    using InputSignal = S;

    S in {};

    virtual ~Input() = default;

    /** The last value received. */
    virtual S input() const { return in; }

    /** Stores the value in `in` and runs the input hook. */
    virtual void operator<< (S value)
    {
        in = value;
        input();
    }

    /** Stores the value in `in` and runs the input hook. */
    virtual void input (S value)
    {
        in = value;
        input();
    }

protected:
    /** Runs after every new input; does nothing unless overridden. */
    virtual void input() {}

    template <class>
    friend struct Dispatch;
    friend struct vemra::internal::Known;
};

/** An object that produces one value per sample in `out`. */
template <class S>
struct Output
{
    using OutputSignal = S;

    S out {};

    virtual ~Output() = default;

    /** The last value produced, without processing. */
    S output() const { return out; }

    /** Processes one sample and returns it. */
    operator S()
    {
        process();
        return out;
    }

    /** The last value produced: a const object cannot process. */
    operator S() const { return out; }

    /** Sets `out` to 0. */
    virtual void reset() { out = S(); }

protected:
    /** Computes the next value into `out`. */
    virtual void process() = 0;

    friend struct vemra::internal::Known;
};

namespace internal
{
template <class T>
constexpr bool isRelative = std::is_same_v<std::decay_t<T>, relative>;

template <class T>
relative toRelative (T&& value)
{
    return relative (static_cast<signal> (std::forward<T> (value)));
}
} // namespace internal

/** The call operator and the set() family shared by generators and modifiers: obj(a, b)
    converts the arguments to params (a last `relative` argument stays relative), passes
    them to set() and returns the object, so that obj(440) >> out configures and runs. */
template <class Base, class Object>
struct Configurable : Base
{
    template <class... Args, std::enable_if_t<(sizeof...(Args) >= 1 && sizeof...(Args) <= 8), int> = 0>
    VEMRA_SAMPLE_PATH Object& operator() (Args&&... args)
    {
        return call<Object> (std::forward<Args> (args)...);
    }

protected:
    virtual void set (param) {}
    virtual void set (param, param) {}
    virtual void set (param, param, param) {}
    virtual void set (param, param, param, param) {}
    virtual void set (param, param, param, param, param) {}
    virtual void set (param, param, param, param, param, param) {}
    virtual void set (param, param, param, param, param, param, param) {}
    virtual void set (param, param, param, param, param, param, param, param) {}

    virtual void set (relative) {}
    virtual void set (param, relative) {}
    virtual void set (param, param, relative) {}
    virtual void set (param, param, param, relative) {}
    virtual void set (param, param, param, param, relative) {}
    virtual void set (param, param, param, param, param, relative) {}
    virtual void set (param, param, param, param, param, param, relative) {}
    virtual void set (param, param, param, param, param, param, param, relative) {}

    /** The call operator as a class T below this one gives it (Configured): configures and
        returns the object as a T. */
    template <class T, class... Args, std::enable_if_t<(sizeof...(Args) >= 1 && sizeof...(Args) <= 8), int> = 0>
    VEMRA_SAMPLE_PATH T& call (Args&&... args)
    {
        configure<T> (std::forward_as_tuple (std::forward<Args> (args)...),
                      std::make_index_sequence<sizeof...(Args) - 1>());
        return static_cast<T&> (*this);
    }

    /** Whether this object is exactly a T (no class derived from it), so that T's own
        members are what the virtual calls reach: the flow's test before a direct call. */
    template <class T>
    VEMRA_SAMPLE_PATH bool isExactly() const
    {
        return std::is_final_v<T> || &typeid (*this) == &typeid (T);
    }

    /** set (values...) as the virtual call does, called directly (and so inlined) when the
        object is exactly a T whose class line declares the overrider: a configuration in
        the flow, once per sample, then costs what the setter costs. */
    template <class T, class... Values>
    VEMRA_SAMPLE_PATH void setAs (Values... values)
    {
        if constexpr (overridesInLine<T, Values...>())
            if (isExactly<T>())
            {
                static_cast<T&> (*this).T::set (values...);
                return;
            }

        set (values...);
    }

private:
    template <class T, class Tuple, std::size_t... I>
    VEMRA_SAMPLE_PATH void configure (Tuple&& args, std::index_sequence<I...>)
    {
        constexpr std::size_t last = sizeof...(I);
        using Last = std::tuple_element_t<last, std::decay_t<Tuple>>;

        if constexpr (internal::isRelative<Last>)
            setAs<T> (param (std::get<I> (std::move (args)))..., relative (std::get<last> (args)));
        else
            setAs<T> (param (std::get<I> (std::move (args)))..., param (std::get<last> (std::move (args))));
    }

    // The class that declares the setter T's name finds for these values (a pointer to it;
    // void when there is none, or it is not accessible from here).
    template <class... Values>
    struct SetterOf
    {
        template <class C>
        static C* declaredBy (void (C::*) (Values...));
    };
    template <class T, class... Values>
    static auto setterProbe (int)
        -> decltype (std::declval<T&>().T::set (std::declval<Values>()...), SetterOf<Values...>::declaredBy (&T::set));
    template <class, class...>
    static void setterProbe (...);

    template <class T, class... Values>
    static constexpr bool overridesInLine()
    {
        using Declaring = std::remove_pointer_t<decltype (setterProbe<T, Values...> (0))>;
        if constexpr (std::is_class_v<Declaring>)
            return std::is_base_of_v<Configurable, Declaring> && std::is_polymorphic_v<T> && ! std::is_abstract_v<T>;
        else
            return false;
    }
};

/** Gives Self the call operator of its base, returning Self: obj(440) >> out then reads and
    feeds obj as what it is (the flow's direct calls), and sets it directly. A class derived
    from Self gets a Self back, which the flow treats as any object reached through a base. */
template <class Base, class Self>
struct Configured : Base
{
    using Base::Base;

    template <class... Args>
    VEMRA_SAMPLE_PATH auto operator() (Args&&... args)
        -> decltype (this->template call<Self> (std::forward<Args> (args)...))
    {
        return this->template call<Self> (std::forward<Args> (args)...);
    }
};

/** An object that produces values from its settings alone. */
template <class S>
struct Generator : Configurable<Output<S>, Generator<S>>
{};

/** The output and input of a modifier; process() passes the input through. Output is the
    primary base so that process(), called for every sample read, needs no this-adjusting
    thunk: compilers then devirtualise and inline it fully. */
template <class S>
struct ModifierBase : Output<S>, Input<S>
{
    void process() override { this->out = this->in; }
};

/** An object that turns each input into an output (a pass-through unless overridden). */
template <class S>
struct Modifier : Configurable<ModifierBase<S>, Modifier<S>>
{};
} // namespace Generic

using Input = Generic::Input<signal>;
using Output = Generic::Output<signal>;
using Generator = Generic::Generator<signal>;
using Modifier = Generic::Modifier<signal>;
} // namespace vemra

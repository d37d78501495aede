// Direct calls into objects of a known type. The flow and arithmetic operators know the
// static type of every object they read or feed; when the object is exactly of that type,
// they call its process() and input hook directly instead of through the virtual table, so
// that the compiler can inline them. The type is known without a test for a `final` class
// and for an object the library holds by value (a Bank's items: complete objects of their
// declared type); otherwise it is tested (its type_info is the one of the static type, as
// for an object that is a member of a sound). Anything else takes the virtual path: objects
// reached through a base reference, processing or hooks that are not public, and objects
// that customise their conversion or their input(S).
//
// The test costs little by itself, but its virtual branch stays in the loop around it: the
// compiler must then assume the call changes any memory, so it keeps every member in memory
// and cannot process several samples at once. Without the test, a block loop that runs an
// inlined process() can keep its objects' in and out in registers and vectorise.
#pragma once

#include "generic.h"
#include "inlining.h"

#include <type_traits>
#include <typeinfo>
#include <utility>

namespace vemra
{
namespace Generic
{
template <class S>
struct Dispatch
{
    /** Processes the object once and returns its output, as converting it to S does. */
    template <class D>
    VEMRA_SAMPLE_PATH static S pull (D& object)
    {
        return pullKnowing<D> (object, std::is_final_v<D>);
    }

    /** Gives the object a new input and runs its input hook, as input(value) does. */
    template <class D>
    VEMRA_SAMPLE_PATH static void feed (D& object, const S& value)
    {
        feedKnowing<D> (object, value, std::is_final_v<D>);
    }

    /** pull() for an object whose dynamic type is D for certain: a complete object that
        the caller holds by value (not a base subobject, not through a reference). */
    template <class D>
    VEMRA_SAMPLE_PATH static S pullExact (D& object)
    {
        return pullKnowing<D> (object, true);
    }

    /** feed() for an object whose dynamic type is D for certain (see pullExact). */
    template <class D>
    VEMRA_SAMPLE_PATH static void feedExact (D& object, const S& value)
    {
        feedKnowing<D> (object, value, true);
    }

private:
    template <class D>
    VEMRA_SAMPLE_PATH static S pullKnowing (D& object, bool exact)
    {
        if constexpr (canPull<D>())
            if (exact || &typeid (object) == &typeid (D))
            {
                object.D::process();
                return object.out;
            }

        return static_cast<S> (object);
    }

    template <class D>
    VEMRA_SAMPLE_PATH static void feedKnowing (D& object, const S& value, bool exact)
    {
        if constexpr (canFeed<D>())
            if (exact || &typeid (object) == &typeid (D))
            {
                object.in = value;
                if constexpr (! std::is_same_v<HookClass<D>, Input<S>>)
                    object.D::input();
                return;
            }

        static_cast<Input<S>&> (object).input (value);
    }

    // The class that declares the member a pointer names, for the setter's and the
    // conversion's signatures (vemra::internal::classOfNullary for those without arguments).
    template <class C>
    static C classOfSetter (void (C::*) (S));
    template <class C>
    static C classOfConversion (S (C::*)());

    // Each probe is void when the member is not accessible from here (this class is a friend
    // of Input, so Input's protected hook counts as accessible, but a protected override
    // declared by a sound's own class does not).
    template <class D>
    static auto hookProbe (int) -> decltype (vemra::internal::classOfNullary (&D::input));
    template <class D>
    static void hookProbe (...);
    template <class D>
    static auto setterProbe (int) -> decltype (classOfSetter (&D::input));
    template <class D>
    static void setterProbe (...);
    template <class D>
    static auto conversionProbe (int) -> decltype (classOfConversion (&D::operator S));
    template <class D>
    static void conversionProbe (...);
    template <class D>
    static auto processProbe (int)
        -> decltype (std::declval<D&>().D::process(), vemra::internal::classOfNullary (&D::process));
    template <class D>
    static void processProbe (...);

    template <class D>
    using HookClass = std::remove_pointer_t<decltype (hookProbe<D> (0))>;

    template <class D>
    static constexpr bool canPull()
    {
        // A process() that a using-declaration brought in from a class outside Output's
        // line is what the name calls, but not what the virtual call reaches.
        using ProcessClass = std::remove_pointer_t<decltype (processProbe<D> (0))>;
        constexpr bool processInOutputsLine =
            std::is_class_v<ProcessClass> && std::is_base_of_v<Output<S>, ProcessClass>;

        return std::is_polymorphic_v<D> && ! std::is_abstract_v<D> && processInOutputsLine
            && std::is_same_v<decltype (conversionProbe<D> (0)), Output<S>>;
    }

    template <class D>
    static constexpr bool canFeed()
    {
        return std::is_polymorphic_v<
                   D> && ! std::is_abstract_v<D> && std::is_same_v<decltype (setterProbe<D> (0)), Input<S>> && ! std::is_void_v<HookClass<D>>;
    }
};
} // namespace Generic
} // namespace vemra

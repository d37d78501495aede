// Maths on signals (and on anything registered as a mono value, such as controls, which is
// read as a snapshot of its value). Every function takes signals, numbers or a mix, and
// gives a signal when a signal-like operand is involved; numbers alone get the standard
// library's overloads, brought into this namespace so that x >> tanh finds float tanh(float).
//
// Binary functions called with their right argument alone (min(0.5)), and clamp called with
// its bounds alone (clamp(-1, 1)), give a flow stage: x >> min(0.5) is min(x, 0.5).
#pragma once

#include "flow.h"
#include "operands.h"
#include "scalar.h"

#include <cmath>
#include <type_traits>

namespace vemra
{
namespace traits
{
template <class T>
constexpr bool isScalar = isNumber<T> || isMono<T>;

/** Operands of a maths function that returns a signal: scalars with at least one mono value. */
template <class... T>
constexpr bool isSignalMaths = (isScalar<T> && ...) && (isMono<T> || ...);
} // namespace traits

/** A maths function waiting for its left operand: stream a value into it. */
template <class Operation>
struct Stage
{
    Operation operation;
    float b, c;

    template <class Source, std::enable_if_t<traits::channelsOf<Source>() == 0, int> = 0>
    signal operator<< (Source&& source) const
    {
        return operation (traits::valueOf (std::forward<Source> (source)), b, c);
    }
};

namespace traits
{
template <class Operation>
struct FlowParticipant<Stage<Operation>> : std::true_type
{};
} // namespace traits

namespace internal
{
template <class Operation>
Stage<Operation> makeStage (Operation operation, float b, float c = 0)
{
    return { operation, b, c };
}

inline float minimum (float a, float b) { return b < a ? b : a; }
inline float maximum (float a, float b) { return a < b ? b : a; }
inline float clampTo (float x, float low, float high) { return minimum (maximum (x, low), high); }
} // namespace internal

//==============================================================================
// Unary functions: numbers use the standard library's, signal-like values get a signal.

#define VEMRA_UNARY_MATHS(name, expression)                       \
 template <class T, std::enable_if_t<traits::isMono<T>, int> = 0> \
 inline signal name (const T& value)                              \
 {                                                                \
  const float x = traits::valueOf (value);                        \
  return expression;                                              \
 }

#define VEMRA_STANDARD_UNARY(name) \
 using std::name;                  \
 VEMRA_UNARY_MATHS (name, std::name (x))

VEMRA_STANDARD_UNARY (abs)
VEMRA_STANDARD_UNARY (sqrt)
VEMRA_STANDARD_UNARY (cbrt)
VEMRA_STANDARD_UNARY (sin)
VEMRA_STANDARD_UNARY (cos)
VEMRA_STANDARD_UNARY (tan)
VEMRA_STANDARD_UNARY (asin)
VEMRA_STANDARD_UNARY (acos)
VEMRA_STANDARD_UNARY (atan)
VEMRA_STANDARD_UNARY (sinh)
VEMRA_STANDARD_UNARY (cosh)
VEMRA_STANDARD_UNARY (tanh)
VEMRA_STANDARD_UNARY (asinh)
VEMRA_STANDARD_UNARY (acosh)
VEMRA_STANDARD_UNARY (atanh)
VEMRA_STANDARD_UNARY (exp)
VEMRA_STANDARD_UNARY (exp2)
VEMRA_STANDARD_UNARY (expm1)
VEMRA_STANDARD_UNARY (log)
VEMRA_STANDARD_UNARY (log2)
VEMRA_STANDARD_UNARY (log10)
VEMRA_STANDARD_UNARY (log1p)
VEMRA_STANDARD_UNARY (floor)
VEMRA_STANDARD_UNARY (ceil)
VEMRA_STANDARD_UNARY (trunc)
VEMRA_STANDARD_UNARY (round)
VEMRA_STANDARD_UNARY (erf)
VEMRA_STANDARD_UNARY (erfc)

/** trunc under another name. */
template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
inline auto truncate (T x)
{
    return std::trunc (x);
}
VEMRA_UNARY_MATHS (truncate, std::trunc (x))

/** x x x. */
template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
constexpr T sqr (T x)
{
    return x * x;
}
VEMRA_UNARY_MATHS (sqr, x* x)

/** x x x x x. */
template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
constexpr T cube (T x)
{
    return x * x * x;
}
VEMRA_UNARY_MATHS (cube, x* x* x)

#undef VEMRA_STANDARD_UNARY
#undef VEMRA_UNARY_MATHS

//==============================================================================
// Binary functions: (signal-like, scalar) and (scalar, signal-like) give a signal; the right
// argument alone gives a flow stage.

#define VEMRA_BINARY_MATHS(name, expression)                                                                         \
 template <class A, class B, std::enable_if_t<traits::isSignalMaths<A, B>, int> = 0>                                 \
 inline signal name (const A& left, const B& right)                                                                  \
 {                                                                                                                   \
  const float a = traits::valueOf (left);                                                                            \
  const float b = traits::valueOf (right);                                                                           \
  return expression;                                                                                                 \
 }                                                                                                                   \
                                                                                                                     \
 template <class B, std::enable_if_t<traits::isScalar<B>, int> = 0>                                                  \
 inline auto name (const B& right)                                                                                   \
 {                                                                                                                   \
  return internal::makeStage ([] (float a, float b, float) { return float (expression); }, traits::valueOf (right)); \
 }

#define VEMRA_STANDARD_BINARY(name) \
 using std::name;                   \
 VEMRA_BINARY_MATHS (name, std::name (a, b))

VEMRA_STANDARD_BINARY (pow)
VEMRA_STANDARD_BINARY (atan2)
VEMRA_STANDARD_BINARY (hypot)
VEMRA_STANDARD_BINARY (fmod)
VEMRA_STANDARD_BINARY (remainder)
VEMRA_STANDARD_BINARY (copysign)
VEMRA_STANDARD_BINARY (fdim)
VEMRA_BINARY_MATHS (mod, std::fmod (a, b))
VEMRA_BINARY_MATHS (min, internal::minimum (a, b))
VEMRA_BINARY_MATHS (max, internal::maximum (a, b))

#undef VEMRA_STANDARD_BINARY
#undef VEMRA_BINARY_MATHS

/** The smaller of two numbers in their common type (b when neither is smaller). */
template <class A, class B, std::enable_if_t<std::is_arithmetic_v<A> && std::is_arithmetic_v<B>, int> = 0>
constexpr std::common_type_t<A, B> min (A a, B b)
{
    using C = std::common_type_t<A, B>;
    return static_cast<C> (b) < static_cast<C> (a) ? static_cast<C> (b) : static_cast<C> (a);
}

/** The larger of two numbers in their common type. */
template <class A, class B, std::enable_if_t<std::is_arithmetic_v<A> && std::is_arithmetic_v<B>, int> = 0>
constexpr std::common_type_t<A, B> max (A a, B b)
{
    using C = std::common_type_t<A, B>;
    return static_cast<C> (a) < static_cast<C> (b) ? static_cast<C> (b) : static_cast<C> (a);
}

//==============================================================================
// clamp (alias clip): x limited to [low, high], as min(max(x, low), high).

/** x limited to [low, high]; a signal when any operand is signal-like. */
template <class X, class L, class H, std::enable_if_t<traits::isSignalMaths<X, L, H>, int> = 0>
inline signal clamp (const X& x, const L& low, const H& high)
{
    return internal::clampTo (traits::valueOf (x), traits::valueOf (low), traits::valueOf (high));
}

/** x limited to [low, high] in the numbers' common type. */
template <class X, class L, class H,
          std::enable_if_t<std::is_arithmetic_v<X> && std::is_arithmetic_v<L> && std::is_arithmetic_v<H>, int> = 0>
constexpr std::common_type_t<X, L, H> clamp (X x, L low, H high)
{
    return vemra::min (vemra::max (x, low), high);
}

/** A flow stage limiting what streams into it to [low, high]. */
template <class L, class H, std::enable_if_t<traits::isScalar<L> && traits::isScalar<H>, int> = 0>
inline auto clamp (const L& low, const H& high)
{
    return internal::makeStage ([] (float x, float l, float h) { return internal::clampTo (x, l, h); },
                                traits::valueOf (low), traits::valueOf (high));
}

template <class... T>
inline auto clip (const T&... arguments) -> decltype (vemra::clamp (arguments...))
{
    return vemra::clamp (arguments...);
}
} // namespace vemra

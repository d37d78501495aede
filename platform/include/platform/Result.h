// What an operation of the platform or the toolchain hands back: its value, or why it
// failed in words a user can read (naming the file or object and the reason), with the
// system's error number where one caused it. Failures travel as values, never as
// exceptions, so callers up to the window each word or show them as they need.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace Platform
{
/** Why an operation failed; converts to a failed Result of any type. */
struct Failure
{
    std::string message;
    int errorNumber = 0; // errno of the failing call, 0 when the system gave none
};

template <typename T>
class [[nodiscard]] Result
{
public:
    Result (T value) : state (std::in_place_index<0>, std::move (value)) {}
    Result (Failure failure) : state (std::in_place_index<1>, std::move (failure)) {}

    explicit operator bool() const noexcept { return state.index() == 0; }

    /** The value; only a successful result has one. */
    const T& value() const& noexcept
    {
        assert (*this && "check a Result before reading its value");
        return *std::get_if<0> (&state);
    }

    T& value() & noexcept
    {
        assert (*this && "check a Result before reading its value");
        return *std::get_if<0> (&state);
    }

    T&& value() && noexcept
    {
        assert (*this && "check a Result before reading its value");
        return std::move (*std::get_if<0> (&state));
    }

    /** Why it failed, as a std::string; empty after a success. */
    const auto& error() const noexcept
    {
        static const std::string none;
        const auto* failure = std::get_if<1> (&state);
        return failure != nullptr ? failure->message : none;
    }

    /** The system's error number of the failure; 0 after a success or without one. */
    int errorNumber() const noexcept
    {
        const auto* failure = std::get_if<1> (&state);
        return failure != nullptr ? failure->errorNumber : 0;
    }

    /** The failure, to pass on as a result of another type. */
    Failure failure() const { return { error(), errorNumber() }; }

private:
    std::variant<T, Failure> state;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    /** A success. */
    Result() = default;
    Result (Failure failure) : failed (true), reason (std::move (failure)) {}

    explicit operator bool() const noexcept { return ! failed; }
    const auto& error() const noexcept { return reason.message; }
    int errorNumber() const noexcept { return reason.errorNumber; }
    Failure failure() const { return reason; }

private:
    bool failed = false;
    Failure reason;
};
} // namespace Platform

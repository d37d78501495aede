/*
 * Checks Platform::Result, which holds either a value or a Failure made of a message and an errno,
 * converts to bool as success, and reports an empty error with number 0 when it succeeded. A
 * failure taken out of one Result type keeps its message and number in another, including
 * Result<void>. The last test checks that a real platform call fills in the system's errno.
 */
#include "platform/RegularFile.h"
#include "platform/Result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace
{
using Platform::Failure;
using Platform::Result;

// A Failure made from a message and a number becomes a failed Result, and a plain string becomes a
// successful one.
Result<std::string> answer (bool succeed)
{
    if (! succeed)
        return Failure { "cannot read /nowhere: No such file or directory", ENOENT };
    return std::string ("content");
}

// Passes on only the failure part, so a string result turns into a void one without losing its
// message or number.
Result<void> passOn (const Result<std::string>& from)
{
    if (! from)
        return from.failure();
    return {};
}

TEST (Result, ASuccessHoldsItsValueAndNoError)
{
    const auto result = answer (true);
    ASSERT_TRUE (result);
    EXPECT_EQ (result.value(), "content");
    EXPECT_EQ (result.error(), "");
    EXPECT_EQ (result.errorNumber(), 0);
}

TEST (Result, AFailureKeepsItsMessageAndNumberWhenPassedOnAsAnotherType)
{
    const auto failed = answer (false);
    EXPECT_FALSE (failed);
    EXPECT_EQ (failed.error(), "cannot read /nowhere: No such file or directory");
    EXPECT_EQ (failed.errorNumber(), ENOENT);

    const auto passed = passOn (failed);
    EXPECT_FALSE (passed);
    EXPECT_EQ (passed.error(), failed.error());
    EXPECT_EQ (passed.errorNumber(), ENOENT);
}

TEST (Result, AVoidResultIsASuccessUntilMadeFromAFailure)
{
    // A default-constructed void Result counts as success.
    const Result<void> done;
    EXPECT_TRUE (done);
    EXPECT_EQ (done.error(), "");
    EXPECT_EQ (done.errorNumber(), 0);

    EXPECT_TRUE (passOn (answer (true)));

    // A failure without a message still counts as one.
    const Result<void> silent = Failure {};
    EXPECT_FALSE (silent);
}

TEST (Result, APlatformCallThatFailsCarriesTheSystemsErrorNumber)
{
    // A missing entry under /proc gives ENOENT, and the path shows up in the message.
    const auto missing = Platform::openRegularFile ("/proc/self/no-such-entry");
    ASSERT_FALSE (missing);
    EXPECT_EQ (missing.errorNumber(), ENOENT);
    EXPECT_NE (missing.error().find ("/proc/self/no-such-entry"), std::string::npos) << missing.error();
}
} // namespace

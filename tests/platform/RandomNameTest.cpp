// Random name parts shared by the plug-in's builder and the build tool.
#include "platform/RandomName.h"

#include <gtest/gtest.h>

namespace
{

TEST (RandomName, GivesTheDigitsAskedForAndNeverTheSameTwice)
{
    for (const int digits : { 1, 8, 31, 32 })
    {
        const auto name = Platform::randomHexDigits (digits);
        ASSERT_TRUE (name) << name.error();
        EXPECT_EQ ((int) name.value().size(), digits);
        EXPECT_EQ (name.value().find_first_not_of ("0123456789abcdef"), std::string::npos) << name.value();
    }

    EXPECT_NE (Platform::randomHexDigits (32).value(), Platform::randomHexDigits (32).value());
}
} // namespace

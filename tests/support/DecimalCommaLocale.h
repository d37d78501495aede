// A host may run with a locale whose decimal separator is a comma. No such locale is
// installed on a build machine, so this builds de_DE.UTF-8 from Debian's locale sources
// (package locales) into a temporary folder and puts it in effect for the whole process until
// the object goes out of scope. Whether that worked is for the test to assert: a test that
// silently ran under the C locale would prove nothing.
#pragma once

#include "support/TemporaryFolder.h"

#include <string>

namespace TestSupport
{
class DecimalCommaLocale
{
public:
    /** Sets LC_ALL to de_DE.UTF-8. */
    DecimalCommaLocale();
    /** Restores the locale that was in effect before. */
    ~DecimalCommaLocale();

    DecimalCommaLocale (const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator= (const DecimalCommaLocale&) = delete;

    /** True when the locale is in effect and printf writes 0.5 as "0,5". */
    bool isInEffect() const noexcept { return inEffect; }
    /** Why it is not: the step that failed. */
    const std::string& getProblem() const noexcept { return problem; }

private:
    TemporaryFolder folder { "vemra-locale" };
    std::string previous;
    std::string problem;
    bool inEffect = false;
};
} // namespace TestSupport

/*
 * Checks MiniPluginText::toString, which turns a fixed-size byte field into text: it stops at the
 * first zero byte or at the field's size, whichever comes first, and each byte that is not valid
 * UTF-8 becomes one replacement character. The second test sets the field against a page with no
 * access, so any read past its size crashes the test instead of passing.
 */
#include "records/MiniPluginText.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace
{
// U+FFFD, the replacement character, in UTF-8.
const std::string replacement = "\xef\xbf\xbd";
} // namespace

TEST (MiniPluginText, TheTextEndsAtItsTerminatorOrTheFieldsEndAndBadBytesAreReplaced)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::size_t field;
        std::string expected;
    };

    const Case cases[] = {
        { "whole field", "Gain", 4, "Gain" },
        { "stops at the terminator", std::string ("ab\0\xff", 4), 4, "ab" },
        { "stops at the field's end", "abcdef", 3, "abc" },
        { "a bad byte", "a\x80z", 3, "a" + replacement + "z" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (MiniPlugin::MiniPluginText::toString (c.bytes.data(), c.field).toStdString(), c.expected);
    }
}

TEST (MiniPluginText, AnUnterminatedFieldEndingInALeadByteIsNotReadPastItsEnd)
{
    // The field ends where an unreadable page begins.
    const long page = ::sysconf (_SC_PAGESIZE);
    auto* memory = static_cast<char*> (
        ::mmap (nullptr, (size_t) page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (memory, MAP_FAILED);
    ASSERT_EQ (::mprotect (memory + page, (size_t) page, PROT_NONE), 0);

    char* field = memory + page - 4;
    std::memcpy (field, "ab\xf0\x9f", 4);

    // The 4-byte lead and one continuation byte cannot finish a character inside the field, so
    // each of the two becomes one replacement.
    EXPECT_EQ (MiniPlugin::MiniPluginText::toString (field, 4).toStdString(), "ab" + replacement + replacement);
    ::munmap (memory, (size_t) page * 2);
}

/*
 * Tests that MiniPluginText::toString turns a byte field of given length into text. Well-formed
 * UTF-8 passes through unchanged, each malformed sequence becomes one replacement, decoding stops
 * at a zero byte, and no byte past the field's end is read.
 */
#include "engine/MiniPluginText.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace
{
// The replacement sequence that the expected strings splice in wherever the input is malformed.
const std::string replacement = "\xef\xbf\xbd";
} // namespace

TEST (MiniPluginText, wellFormedTextPassesAndEveryMalformedSequenceBecomesOneReplacement)
{
    struct Case
    {
        const char* what;
        std::string bytes, expected;
    };

    // The terminator case builds its string with an explicit length of 4, because a literal would
    // end at the zero byte; decoding stops there, so the 0xff after it never appears in the
    // result.
    const Case cases[] = {
        { "ASCII", "Gain", "Gain" },
        { "two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
          "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5" },
        { "stray continuation", "a\x80z", "a" + replacement + "z" },
        { "lead without its continuations", "a\xe2\x82z", "a" + replacement + "z" },
        { "overlong slash", "\xc0\xaf", replacement },
        { "overlong three-byte", "\xe0\x80\xaf", replacement },
        { "surrogate", "\xed\xa0\x80", replacement },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", replacement },
        { "never a lead", "\xff\xfe", replacement + replacement },
        { "stops at the terminator", std::string ("ab\0\xff", 4), "ab" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = MiniPluginText::toString (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text.toStdString(), c.expected);
    }
}

TEST (MiniPluginText, anUnterminatedFieldEndingInALeadByteIsNotReadPastItsEnd)
{
    // The field ends where an unreadable page begins.
    const long page = ::sysconf (_SC_PAGESIZE);
    auto* memory = static_cast<char*> (
        ::mmap (nullptr, (size_t) page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (memory, MAP_FAILED);
    // With the second page unreadable, any read beyond the field's last byte faults, so an overrun
    // crashes the test instead of slipping by.
    ASSERT_EQ (::mprotect (memory + page, (size_t) page, PROT_NONE), 0);

    // The field ends on a lead byte and one continuation of a four-byte sequence, cut short by the
    // page end, so the decoder must stop at the given length instead of looking for the missing
    // continuations.
    char* field = memory + page - 4;
    std::memcpy (field, "ab\xf0\x9f", 4);

    EXPECT_EQ (MiniPluginText::toString (field, 4).toStdString(), "ab" + replacement);
    ::munmap (memory, (size_t) page * 2);
}

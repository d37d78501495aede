// The console a sound prints into: appends keep at most 16,384 characters and record the
// thread's last text, draining copies and empties, lengths read from a damaged record are
// clamped, and appends and drains from several threads lose nothing.
#include <vemra.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vemra::Console;

std::unique_ptr<Console> newConsole() { return std::make_unique<Console>(); }

std::string drain (Console& console)
{
    // The buffer is one longer than the capacity so it can hold the terminator. It is prefilled
    // with 'x', so the check below proves getText wrote the 0 itself.
    std::vector<char> text (Console::capacity + 1, 'x');
    // getText returns how many characters it copied and empties the console.
    const int n = console.getText (text.data());
    EXPECT_EQ (text[(std::size_t) n], 0);
    return std::string (text.data(), (std::size_t) n);
}

TEST (Console, AppendingKeepsWhatFitsAndRemembersItAsTheThreadsLastText)
{
    // Each case holds held 'a's and then appends added 'b's, where kept is what the 16,384 cap
    // lets in. For example, 16,000 held plus 500 added keeps 384.
    const struct
    {
        int held, added, kept;
    } cases[] = {
        { 0, 5, 5 }, { 0, 20000, 16384 }, { 16000, 500, 384 }, { 16384, 10, 0 }, { 100, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.held) + " + " + std::to_string (c.added));
        auto console = newConsole();
        *console = std::string ((std::size_t) c.held, 'a').c_str();
        *console += std::string ((std::size_t) c.added, 'b').c_str();

        EXPECT_EQ (console->length, c.held + c.kept);
        // The terminator must sit right after the kept text.
        EXPECT_EQ (console->string.string[c.held + c.kept], 0);
        // Console::last holds only what this thread's last append kept. It is empty when the
        // console was already full (16,384 held) or when nothing was added.
        EXPECT_EQ (std::string (Console::last.c_str()), std::string ((std::size_t) c.kept, 'b'));
        // Text held from before counts: 100 held plus 0 added still has text.
        EXPECT_EQ (console->hasText(), c.held + c.kept > 0);
    }
}

TEST (Console, AssignmentReplacesTheText)
{
    auto console = newConsole();
    *console = "one";
    *console = "two";
    EXPECT_EQ (console->length, 3);
    EXPECT_EQ (std::string (console->string.c_str()), "two");

    *console = std::string (20000, 'c').c_str();
    // Assignment is capped like appending: 20,000 characters keep 16,384.
    EXPECT_EQ (console->length, 16384);

    auto other = newConsole();
    *other = "from the other";
    *console = *other;
    EXPECT_EQ (std::string (console->string.c_str()), "from the other");
    EXPECT_EQ (console->length, 14);

    *console = nullptr;
    EXPECT_FALSE (console->hasText());
}

TEST (Console, GettingTheTextDrainsIt)
{
    auto console = newConsole();
    *console += "hello, ";
    *console += "world\n";

    // The two appends come out joined, and draining empties the console.
    EXPECT_EQ (drain (*console), "hello, world\n");
    EXPECT_FALSE (console->hasText());
    // Draining an empty console yields nothing, but drain still checks that a terminator was
    // written.
    EXPECT_EQ (drain (*console), "");

    *console += "again";
    // clear empties the console without copying and zeroes the first character.
    console->clear();
    EXPECT_FALSE (console->hasText());
    EXPECT_EQ (console->string.string[0], 0);
}

TEST (Console, LengthsOfADamagedRecordAreClamped)
{
    const struct
    {
        std::int32_t length;
        // A negative length copies nothing, and a length beyond the capacity copies 16,384. After
        // the drain the length reads 0 either way.
        int copied;
    } cases[] = { { -5, 0 }, { 1 << 30, 16384 }, { 16385, 16384 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        auto console = newConsole();
        // With no terminator anywhere, the copied count can only come from the clamped length.
        std::memset (console->string.string, 'z', sizeof (console->string.string)); // no terminator at all
        console->length = c.length;

        EXPECT_EQ (console->size(), c.copied);
        const std::string text = drain (*console);
        EXPECT_EQ ((int) text.size(), c.copied);
        EXPECT_EQ (console->length, 0);
    }

    auto damaged = newConsole();
    std::memset (damaged->string.string, 'z', sizeof (damaged->string.string));
    auto copy = newConsole();
    *copy = *damaged;
    EXPECT_EQ (copy->length, 16384);
    EXPECT_EQ (copy->string.string[16384], 0);

    auto console = newConsole();
    // A length above the capacity takes no appended text and is pulled back to 16,384.
    console->length = 16384 + 100;
    *console += "more";
    EXPECT_EQ (console->length, 16384) << "a full console takes nothing";
}

TEST (Console, AppendsAndDrainsFromSeveralThreadsLoseNothing)
{
    auto console = newConsole();
    // The reader keeps draining until this count of running writers reaches zero and no text
    // remains.
    std::atomic<int> writersLeft { 3 };
    std::string received;

    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
        writers.emplace_back ([&] {
            // Each writer makes 2,000 appends of 10 characters. A refused append is retried after
            // a yield, so a full console makes the writers wait for the reader instead of losing
            // text.
            for (int i = 0; i < 2000; ++i)
                while (! console->appendWhileShorterThan (10000, "0123456789"))
                    std::this_thread::yield();
            --writersLeft;
        });

    while (writersLeft > 0 || console->hasText())
        received += drain (*console);

    for (auto& w : writers)
        w.join();
    // This drain after the joins catches anything appended after the loop's last check.
    received += drain (*console);

    // 3 writers × 2,000 appends × 10 characters make 60,000 characters.
    EXPECT_EQ (received.size(), 3u * 2000u * 10u);
    // Each 10-character block must be whole. A split or interleaved append would break the
    // comparison at its block.
    for (std::size_t i = 0; i < received.size(); i += 10)
        ASSERT_EQ (received.compare (i, 10, "0123456789"), 0) << "appends are whole at " << i;
}
} // namespace

// The debug object with debug support on, as the adapters build sounds: printing with its
// pending-text limits, the per-thread debug audio buffer and its sessions, timing of calls;
// and the same object without debug support, as the plug-ins compile it.
#define HAS_VEMRA_DEBUG 1
#include <vemra.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vemra::Debug;
using vemra::signal;

// Defining HAS_VEMRA_DEBUG before the include must select the debug form of the output; if the
// define were dropped or moved below the include, the build stops here instead of the tests
// quietly exercising the plain form.
static_assert (std::is_same_v<Debug, vemra::internal::DebugOutput<true>>, "this file tests debug support");

/** Runs body on a new thread, whose per-thread debug state is fresh. */
template <class Body>
void onNewThread (Body body)
{
    // The thread is joined at once, so body finishes before the caller goes on and tests stay
    // sequential; an ASSERT that fails inside body returns only from body.
    std::thread (body).join();
}

// Takes all pending text from the console, so the next print starts from empty, and returns
// exactly the n characters getText reports.
std::string drain (Debug& d)
{
    // One more than the console's capacity leaves room for the terminator after a full console.
    std::vector<char> text (vemra::Console::capacity + 1);
    const int n = d.getText (text.data());
    return std::string (text.data(), (std::size_t) n);
}

TEST (DebugPrint, FormatsIntoTheConsoleAndCutsLongOutput)
{
    onNewThread ([] {
        auto d = std::make_unique<Debug>();
        d->print ("%d + %s = %.1f\n", 1, "one", 2.0);
        EXPECT_EQ (drain (*d), "1 + one = 2.0\n");

        // 3,000 characters through one format: only the first 1,023 reach the console.
        d->print ("%s", std::string (3000, 'x').c_str());
        EXPECT_EQ (drain (*d), std::string (1023, 'x')) << "at most 1,023 characters and a terminator";
    });
}

TEST (DebugPrint, StopsAtTenThousandPendingCharactersAndResumesAfterADrain)
{
    onNewThread ([] {
        auto d = std::make_unique<Debug>();
        // 99 characters plus the newline make each line exactly 100, so 200 prints offer 20,000
        // characters.
        const std::string line (99, 'p');
        for (int i = 0; i < 200; ++i)
            d->print ("%s\n", line.c_str());

        EXPECT_EQ (d->console.length, 10000) << "100 lines of 100 characters, then nothing";
        EXPECT_EQ (drain (*d).size(), 10000u);

        d->print ("after\n");
        EXPECT_EQ (drain (*d), "after\n");

        // Assigning puts 9,999 characters in the console directly, one short of the limit.
        d->console = std::string (9999, 'q').c_str();
        // The limit is checked before a print, not per character, so the 500 characters go in
        // whole: 9,999 + 500 = 10,499.
        d->print ("%s", std::string (500, 'r').c_str());
        EXPECT_EQ (d->console.length, 10499) << "one print may take the console past the limit";
    });
}

TEST (DebugPrint, PrintOnceSkipsTheTextThisThreadAppendedLast)
{
    onNewThread ([] {
        auto d = std::make_unique<Debug>();
        d->printOnce ("state %d\n", 1);
        // The same text as the last one is skipped; the later "state 1" at 78 is added again
        // because "state 2" came between.
        d->printOnce ("state %d\n", 1);
        d->printOnce ("state %d\n", 2);
        d->printOnce ("state %d\n", 1);
        EXPECT_EQ (drain (*d), "state 1\nstate 2\nstate 1\n");

        d->printOnce ("state %d\n", 1);
        EXPECT_EQ (drain (*d), "") << "a drain does not forget the last text";

        // Below the 10,000 that print allows, 1,024 pending characters already stop printOnce.
        d->console = std::string (1024, 'q').c_str();
        d->printOnce ("new\n");
        EXPECT_EQ (d->console.length, 1024) << "printOnce stops at 1,024 pending characters";
    });
}

TEST (DebugAudio, StreamingIntoDebugAddsAtTheCursorAndMarksTheBufferActive)
{
    onNewThread ([] {
        auto d = std::make_unique<Debug>();
        // A session over 4 samples; until a sample is written it reports no audio.
        Debug::Session session (nullptr, 4, Debug::Effect);
        EXPECT_FALSE (session.hasAudio());
        EXPECT_EQ (session.getAudio(), nullptr);

        for (float v : { 0.5f, 0.25f, -1.0f, 2.0f })
        {
            signal (v) >> *d;
            // Writes add at the cursor rather than replace, so two writes of 0.5 hold 1.0.
            signal (v) >> *d;
            EXPECT_EQ (((signal) *d).value, 2 * v) << "reading debug gives the sample at the cursor";
            // Moves the cursor to the next sample; without it every write would land on sample 0.
            Debug::advance();
        }

        ASSERT_TRUE (session.hasAudio());
        const float* audio = session.getAudio();
        ASSERT_NE (audio, nullptr);
        // Each sample is twice its input: 0.5, 0.25, -1 and 2 become 1, 0.5, -2 and 4.
        EXPECT_EQ (std::vector<float> (audio, audio + 4), (std::vector<float> { 1.0f, 0.5f, -2.0f, 4.0f }));
        EXPECT_FALSE (session.hasAudio()) << "taking the audio clears the active flag";
        EXPECT_EQ (session.getAudio(), nullptr);
        // The session's sample count stays after the audio is taken.
        EXPECT_EQ (Debug::buffer->used, 4);
    });
}

TEST (DebugAudio, SessionsClearTheBlockUnlessTheLastOneWasForNotes)
{
    const struct
    {
        Debug::Content before, now;
        bool cleared;
    } cases[] = {
        { Debug::Empty, Debug::Effect, true }, { Debug::Effect, Debug::Effect, true },
        { Debug::Synth, Debug::Notes, true },  { Debug::Notes, Debug::Notes, false },
        { Debug::Notes, Debug::Synth, false }, { Debug::Effect, Debug::Notes, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.before) + " then " + std::to_string (c.now));
        onNewThread ([&c] {
            // A temporary session: it ends at the semicolon, but the buffer keeps its content kind
            // and the eight samples written below.
            Debug::Session (nullptr, 8, c.before);
            for (int i = 0; i < 8; ++i)
            {
                signal (1.0f) >> vemra::debug;
                Debug::advance();
            }

            // Only the first 4 of the 8 samples belong to the new session, so sample 4 keeps its
            // 1.0 in every case.
            Debug::Session session (nullptr, 4, c.now);
            EXPECT_EQ (Debug::buffer->content, c.now);
            EXPECT_EQ (Debug::buffer->samples.offset(), 0) << "the cursor rewinds";
            const float* samples = Debug::buffer->samples.data();
            EXPECT_EQ (samples[0], c.cleared ? 0.0f : 1.0f);
            EXPECT_EQ (samples[3], c.cleared ? 0.0f : 1.0f);
            EXPECT_EQ (samples[4], 1.0f) << "only the session's samples are cleared";
        });
    }
}

TEST (DebugAudio, ALongBlockRecordsOnlyTheFirstSixteenThousandThreeHundredAndEightyFourSamples)
{
    onNewThread ([] {
        // 20,000 samples are asked for; only 16,384 are held.
        Debug::Session session (nullptr, 20000, Debug::Effect);
        EXPECT_EQ (Debug::buffer->used, 16384);
        for (int i = 0; i < 20000; ++i)
        {
            // Each sample's value is its index, so audio[16383] reads 16,383 and the writes past
            // the end change nothing held.
            signal ((float) i) >> vemra::debug;
            Debug::advance();
        }

        EXPECT_TRUE (Debug::buffer->samples.finished());
        EXPECT_EQ (((signal) vemra::debug).value, 0.0f) << "past the end reads 0";
        const float* audio = session.getAudio();
        ASSERT_NE (audio, nullptr);
        // The first value written was the float of i = 0.
        EXPECT_EQ (audio[0], 0.0f);
        EXPECT_EQ (audio[16383], 16383.0f);
    });
}

TEST (DebugAudio, EveryThreadHasItsOwnBuffer)
{
    onNewThread ([] {
        EXPECT_EQ (Debug::buffer.get(), nullptr) << "no buffer before the first session";
        Debug::Session (nullptr, 1, Debug::Effect);
        const auto* mine = Debug::buffer.get();
        ASSERT_NE (mine, nullptr);
        // mine is captured by value; the inner thread makes its own buffer with its own session.
        onNewThread ([mine] {
            Debug::Session (nullptr, 1, Debug::Effect);
            EXPECT_NE (Debug::buffer.get(), mine);
        });
    });
}

TEST (DebugAudio, ReportedCountsAreClampedToTheBuffer)
{
    const struct
    {
        int reported, held;
    } cases[] = { { -1, 0 }, { 0, 0 }, { 512, 512 }, { 16384, 16384 }, { 20000, 16384 } };
    for (const auto& c : cases)
        EXPECT_EQ (Debug::samplesIn (c.reported), c.held) << c.reported;
}

TEST (DebugWithoutSupport, KeepsTheLastValuePerThreadAndHasNoAudioOrText)
{
    using Plain = vemra::internal::DebugOutput<false>;
    onNewThread ([] {
        auto d = std::make_unique<Plain>();
        Plain::Session session (nullptr, 64, Plain::Effect);

        signal (0.75f) >> *d;
        Plain::advance();
        EXPECT_EQ (((signal) *d).value, 0.75f);
        // d is captured by reference; the join inside onNewThread ends this thread before d goes
        // out of scope.
        onNewThread ([&d] { EXPECT_EQ (((signal) *d).value, 0.0f) << "the pass-through sample is per thread"; });

        d->print ("nothing %d", 1);
        d->printOnce ("nothing");
        EXPECT_FALSE (d->hasText());
        EXPECT_FALSE (session.hasAudio());
        EXPECT_EQ (session.getAudio(), nullptr);
        EXPECT_EQ (Plain::buffer.get(), nullptr) << "no debug buffer is ever made";
    });
}

void spin (std::chrono::microseconds duration)
{
    // A busy wait on the steady clock, so each call lasts at least duration and is not cut short
    // by a clock adjustment.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
    {}
}

TEST (DebugProfile, MeasuresOneCallInNanosecondsAndManyAsATotalInMilliseconds)
{
    const double one = Debug::profile (spin, std::chrono::microseconds (200));
    // 200 microseconds are 200,000 nanoseconds.
    EXPECT_GE (one, 200000.0);

    const double total = Debug::profile (10, spin, std::chrono::microseconds (200));
    EXPECT_GE (total, 2.0) << "10 calls of 0.2 ms";

    int counted = 0;
    // The counted overload calls the function exactly that many times.
    Debug::profile (7, [&counted] { ++counted; });
    EXPECT_EQ (counted, 7);
}

TEST (DebugProfile, TheMacroPrintsTheCallAndItsMeanDurationInNanoseconds)
{
    onNewThread ([] {
        // Drained first so the text matched below holds only the macro's output.
        drain (vemra::debug);
        PROFILE (spin, std::chrono::microseconds (2));
        const std::string text = drain (vemra::debug);

        std::smatch match;
        ASSERT_TRUE (
            std::regex_match (text, match, std::regex (R"(spin\(std::chrono::microseconds \(2\)\) = ([0-9.]+)ns\n)")))
            << text;
        // Each call spins at least 2 microseconds, so the mean is at least 2,000 ns; the upper
        // bound of 2e7 ns only catches a unit mix-up.
        EXPECT_GE (std::stod (match[1]), 2000.0) << "the mean of 1,000 calls of 2 microseconds, in nanoseconds";
        EXPECT_LT (std::stod (match[1]), 2e7);

        PROFILE (std::rand);
        // "std::rand()" is 11 characters, padded to 16, then " = " makes 19.
        EXPECT_EQ (drain (vemra::debug).substr (0, 19), "std::rand()      = ") << "the text is padded to 16 characters";
    });
}
} // namespace

// Tests of the three buffer kinds: the mono buffer (owned and borrowed), the resizable
// variable::buffer and the interleaved multi-channel buffer.
#include <vemra.h>

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace
{
using vemra::signal;
using vemra::signals;

/** Keeps the test thread's MXCSR as it was, since rewinding a buffer changes it. */
struct SavedFloatingPointState
{
    // Read when the local is built, so the destructor undoes every MXCSR change made later in the
    // test, including the flush bits that rewind() sets.
    unsigned int saved = _mm_getcsr();
    ~SavedFloatingPointState() { _mm_setcsr (saved); }
};

// Writes sample i as i through the raw pointer, so the buffer's cursor stays where it was.
void fillRamp (vemra::buffer& b)
{
    for (int i = 0; i < b.size; ++i)
        b.samples[i] = (float) i;
}

// Owned storage rounds the size up to a power of two, and the mask is that capacity minus one: 100
// gives 128 and mask 127, 129 gives 256. Sizes of zero or less still get one sample of storage but
// report a size of 0.
TEST (Buffer, OwnedStorageIsAPowerOfTwoThatIntegerIndexingWrapsInside)
{
    struct Case
    {
        int size;
        std::uint32_t capacity;
    };
    const Case cases[] = { { 100, 128 }, { 128, 128 }, { 1, 1 }, { 0, 1 }, { -5, 1 }, { 129, 256 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const vemra::buffer b (c.size);
        EXPECT_TRUE (b.owned);
        EXPECT_EQ (b.mask, c.capacity - 1);
        EXPECT_EQ (b.size, c.size > 0 ? c.size : 0);
    }

    vemra::buffer b (100);
    fillRamp (b);
    // 130 & 127 is 2. Below, -1 taken as unsigned & 127 is 127, a slot past size 100 but inside
    // the capacity, so it is compared with the raw sample rather than a ramp value.
    EXPECT_EQ (b[130].value, 2.0f);
    EXPECT_EQ (b[-1].value, b.samples[127]);
    EXPECT_EQ (b[2u].value, 2.0f);
    EXPECT_EQ (vemra::buffer (4, 0.5f)[3].value, 0.5f);
}

// A borrowed buffer has an all-ones mask, so an integer index reaches the caller's storage
// unwrapped.
TEST (Buffer, BorrowedStorageIsNotCopiedOrWrapped)
{
    std::vector<float> storage (200, 0.0f);
    vemra::buffer b (storage.data(), 100);
    EXPECT_FALSE (b.owned);
    EXPECT_EQ (b.mask, 0xFFFFFFFFu);
    EXPECT_EQ (b.samples, storage.data());
    b[130] = 7.0f;
    EXPECT_EQ (storage[130], 7.0f) << "index 130 of a 100-sample borrowed buffer is not wrapped";

    // The filling constructor writes only its n samples: storage[4] keeps its 0.
    vemra::buffer filled (storage.data(), 4, 0.25f);
    EXPECT_EQ (storage[3], 0.25f);
    EXPECT_EQ (storage[4], 0.0f);
}

// A null pointer or a negative size gives size 0, and such a buffer reports finished() at once.
TEST (Buffer, InvalidBorrowedStorageGivesAnEmptyBuffer)
{
    float one = 1;
    struct Case
    {
        float* data;
        int size;
        int expectedSize;
    };
    const Case cases[] = { { nullptr, 10, 0 }, { &one, -1, 0 }, { nullptr, 0, 0 }, { &one, 1, 1 } };
    for (auto& c : cases)
    {
        const vemra::buffer b (c.data, c.size);
        EXPECT_EQ (b.size, c.expectedSize);
        EXPECT_TRUE (b.finished() == (c.expectedSize == 0));
    }
}

TEST (Buffer, FloatIndexInterpolatesAndWrapsFromTheLastSampleToTheFirst)
{
    float storage[4] = { 1, 3, 5, 11 };
    const vemra::buffer b (storage, 4);
    struct Case
    {
        float index;
        float expected;
    };
    // Linear interpolation between floor(index) and the next sample, the last wrapping to the
    // first: 3.5 mixes 11 and 1 into 6, and 3.75 gives 11·0.25 + 1·0.75 = 3.5.
    const Case cases[] = {
        { 0, 1 }, { 0.5f, 2 }, { 1.25f, 3.5f }, { 2.5f, 8 }, { 3, 11 }, { 3.5f, 6 }, { 3.75f, 3.5f }
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_FLOAT_EQ (b[c.index].value, c.expected);
        EXPECT_FLOAT_EQ (b[(double) c.index].value, c.expected);
    }
}

TEST (Buffer, CursorReadsWritesAndAdvances)
{
    SavedFloatingPointState state;
    vemra::buffer b (4);
    EXPECT_EQ (b.offset(), 0);

    // Assignments act at the cursor without moving it: 1, plus 2 is 3, times 3 is 9. Then b++
    // returns 9 and moves to offset 1, and << writes there without advancing.
    b = 1.0f;
    b += 2.0f;
    b *= 3.0f;
    EXPECT_EQ (signal (b).value, 9.0f) << "writing does not advance";
    EXPECT_EQ (b++.value, 9.0f);
    b << 4.0f;
    EXPECT_EQ (b.offset(), 1);
    EXPECT_EQ (b.samples[1], 4.0f);

    // From offset 1 of a 4-sample buffer, three steps reach the end.
    int steps = 0;
    while (! b.finished())
    {
        b++;
        ++steps;
    }
    EXPECT_EQ (steps, 3);

    b.rewind (2);
    EXPECT_EQ (b.offset(), 2);
    EXPECT_FALSE (b.finished());
}

TEST (Buffer, RewindingFlushesDenormalsOnTheCallingThread)
{
    SavedFloatingPointState state;
    // Clears the flush-to-zero and denormals-are-zero bits, so the check below shows that rewind()
    // set them.
    _mm_setcsr (_mm_getcsr() & ~0x8040u);
    vemra::buffer b (8);
    b.rewind();
    EXPECT_EQ (_mm_getcsr() & 0x8040u, 0x8040u);

    // 1e-38 · 0.25 lies below the smallest normal float. volatile keeps the product from being
    // folded at compile time, so it is computed under the current MXCSR.
    volatile float tiny = 1e-38f;
    volatile float product = tiny * 0.25f;
    EXPECT_EQ (product, 0.0f) << "a denormal result is flushed";
}

// Copying an owning buffer shares its storage and mask, so the copy still wraps, but it does not
// own that storage and its cursor starts at 0, not at the owner's 3.
TEST (Buffer, CopiesBorrowTheStorageAndRewind)
{
    vemra::buffer owner (8);
    fillRamp (owner);
    owner.rewind (3);
    const vemra::buffer copy (owner);
    EXPECT_FALSE (copy.owned);
    EXPECT_EQ (copy.samples, owner.samples);
    EXPECT_EQ (copy.offset(), 0);
    EXPECT_EQ (copy.mask, owner.mask);
}

TEST (Buffer, AssigningAnotherBufferCopiesTheShorterLength)
{
    struct Case
    {
        int destination, source;
    };
    // Only min(destination, source) samples are copied. A longer destination keeps its -1 tail.
    const Case cases[] = { { 4, 8 }, { 8, 4 }, { 4, 4 } };
    for (auto& c : cases)
    {
        vemra::buffer to (c.destination, -1.0f);
        vemra::buffer from (c.source);
        fillRamp (from);
        to = from;
        for (int i = 0; i < c.destination; ++i)
            EXPECT_EQ (to.samples[i], i < c.source ? (float) i : -1.0f);
    }

    // The destination starts one sample after the source. A forward sample-by-sample copy would
    // smear 0 over all of it, so the expected {0,0,1,2,3,4} needs memmove-like behaviour.
    std::vector<float> storage { 0, 1, 2, 3, 4, 5 };
    vemra::buffer later (storage.data() + 1, 5);
    const vemra::buffer earlier (storage.data(), 5);
    later = earlier;
    EXPECT_EQ (storage, (std::vector<float> { 0, 0, 1, 2, 3, 4 }))
        << "overlapping storage copies as if through a temporary";
}

TEST (Buffer, ClearSetLevelAndRms)
{
    // level() is the mean absolute value here: (3+4+3+4)/4 = 3.5. rms is sqrt((9+16+9+16)/4).
    float storage[4] = { 3, -4, 3, -4 };
    vemra::buffer b (storage, 4);
    EXPECT_EQ (b.level(), 3.5f);
    EXPECT_FLOAT_EQ (b.rms(), std::sqrt (12.5f));
    b.clear (2);
    EXPECT_EQ (std::vector<float> (storage, storage + 4), (std::vector<float> { 0, 0, 3, -4 }));
    // A count past the size clears the whole buffer. An empty buffer's rms is 0 rather than a
    // division by zero.
    b.clear (100);
    EXPECT_EQ (b.level(), 0.0f);
    b.set (0.5f);
    EXPECT_EQ (b.rms(), 0.5f);
    b.clear();
    EXPECT_EQ (std::vector<float> (storage, storage + 4), (std::vector<float> { 0, 0, 0, 0 }));
    EXPECT_EQ (vemra::buffer (nullptr, 0).rms(), 0.0f);
    EXPECT_EQ (b.data(), storage);
}

TEST (Buffer, AttachWalksTheOtherStorageOnlyWhenThatIsSafe)
{
    SavedFloatingPointState state;
    vemra::buffer host (16);
    fillRamp (host);

    // An empty borrowed view takes the host's storage, with its cursor at 0 and a span of the
    // given count, or of the whole host when none is given.
    vemra::buffer view (nullptr, 0);
    view.attach (host, 5);
    EXPECT_EQ (view.samples, host.samples);
    EXPECT_EQ (view.offset(), 0);
    EXPECT_EQ (view.end - view.ptr, 5);
    view.attach (host);
    EXPECT_EQ (view.end - view.ptr, 16);

    vemra::buffer owner (4);
    float* const own = owner.samples;
    owner.attach (host);
    EXPECT_EQ (owner.samples, own) << "an owning buffer keeps its storage";

    // Attaching a 2-sample buffer to a 1-sample one leaves its span at 2.
    float small[2] = {};
    vemra::buffer larger (small, 2);
    vemra::buffer tiny (small, 1);
    larger.attach (tiny);
    EXPECT_EQ (larger.end - larger.ptr, 2) << "a larger buffer cannot walk a smaller storage";
}

TEST (VariableBuffer, ResizesToZeroedStorageOnlyWhenTheSizeChanges)
{
    vemra::variable::buffer b (4);
    EXPECT_EQ (b.size(), 4);
    b[1] = 2.0f;
    b.resize (4);
    EXPECT_EQ (b[1].value, 2.0f);
    // A new size allocates zeroed storage (6 rounds up to 8, mask 7), so the earlier 2 is gone.
    // Index 9 & 7 is 1.
    b.resize (6);
    EXPECT_EQ (b.size(), 6);
    EXPECT_EQ (b->mask, 7u);
    EXPECT_EQ (b[1].value, 0.0f);
    b[9] = 3.0f;
    EXPECT_EQ (b[1].value, 3.0f) << "indexing wraps inside the owned storage";
}

TEST (VariableBuffer, AssignmentFromABufferResizesAndCopies)
{
    float storage[3] = { 1, 2, 3 };
    vemra::variable::buffer b;
    // Assigning from a borrowed buffer copies into owned storage. The copy constructor below also
    // gets storage of its own.
    b = vemra::buffer (storage, 3);
    EXPECT_EQ (b.size(), 3);
    EXPECT_EQ (std::vector<float> (b.data(), b.data() + 3), (std::vector<float> { 1, 2, 3 }));
    EXPECT_NE (b.data(), storage);

    const vemra::variable::buffer copy (b);
    EXPECT_NE (copy.data(), b.data());
    EXPECT_EQ (copy[2].value, 3.0f);

    b.rewind();
    b << 9.0f;
    EXPECT_EQ (signal (b).value, 9.0f);
    EXPECT_EQ (b++.value, 9.0f);
    EXPECT_EQ (b.offset(), 1);
    // 9 at sample 0 and 2 at sample 1 interpolate to 5.5.
    EXPECT_FLOAT_EQ (b[0.5f].value, 5.5f);
}

TEST (InterleavedBuffer, OwnsAPowerOfTwoFramesAndWrapsIntegerIndices)
{
    // Three frames round up to four, mask 3. Frame i starts at samples[2i], and frame 5 wraps to
    // frame 1.
    vemra::interleaved::buffer<2> b (3);
    EXPECT_EQ (b.size, 3);
    EXPECT_EQ (b.mask, 3u);
    b[1] = signals<2> (1, 2);
    EXPECT_EQ (b.samples[2], 1.0f);
    EXPECT_EQ (b.samples[3], 2.0f);
    EXPECT_EQ (b[5].r.value, 2.0f);
    EXPECT_EQ (vemra::interleaved::buffer<3> (0).mask, 0u);
}

TEST (InterleavedBuffer, BorrowsValidStorageOnly)
{
    float storage[6] = { 1, 2, 3, 4, 5, 6 };
    struct Case
    {
        float* data;
        int frames;
        int expected;
    };
    const Case cases[] = { { storage, 3, 3 }, { storage, -1, 0 }, { nullptr, 2, 0 }, { nullptr, 0, 0 } };
    for (auto& c : cases)
        EXPECT_EQ (vemra::interleaved::buffer<2> (c.data, c.frames).size, c.expected);

    const vemra::interleaved::buffer<2> b (storage, 3);
    EXPECT_EQ (b[2].l.value, 5.0f);
    // Frames 1 (3,4) and 2 (5,6) average to (4,5). Frame 2.5 wraps from frame 2 to frame 0 (1,2),
    // giving (3,4).
    const auto middle = b[1.5f];
    EXPECT_FLOAT_EQ (middle.l.value, 4.0f);
    EXPECT_FLOAT_EQ (middle.r.value, 5.0f);
    const auto wrapped = b[2.5f];
    EXPECT_FLOAT_EQ (wrapped.l.value, 3.0f);
    EXPECT_FLOAT_EQ (wrapped.r.value, 4.0f);
}

TEST (InterleavedBuffer, CursorAndCopiesWorkInFrames)
{
    SavedFloatingPointState state;
    float storage[8] = {};
    vemra::interleaved::buffer<2> b (storage, 4);
    // Frame 0 becomes (1,-1), then (2,0), then (4,0).
    b = signals<2> (1, -1);
    b += signals<2> (1, 1);
    b *= signals<2> (2, 2);
    EXPECT_EQ (b++.l.value, 4.0f);
    b << signals<2> (5, 6);
    EXPECT_EQ (b.offset(), 1);
    EXPECT_EQ (storage[2], 5.0f);
    EXPECT_EQ (storage[3], 6.0f);

    const vemra::interleaved::buffer<2> copy (b);
    EXPECT_EQ (copy.offset(), 0);
    EXPECT_FALSE (copy.owned);

    // Three frames are copied two floats forward over the same storage, from (4,0),(5,6),(0,0) as
    // they were before the copy.
    vemra::interleaved::buffer<2> shifted (storage + 2, 3);
    shifted = copy;
    EXPECT_EQ (std::vector<float> (storage, storage + 8), (std::vector<float> { 4, 0, 4, 0, 5, 6, 0, 0 }));

    // set() fills all four frames. clear(1) zeros only frame 0, and clear() then zeros through
    // storage[7].
    b.set (signals<2> (0.5f));
    b.clear (1);
    EXPECT_EQ (std::vector<float> (storage, storage + 4), (std::vector<float> { 0, 0, 0.5f, 0.5f }));
    b.clear();
    EXPECT_EQ (storage[7], 0.0f);
    // From frame 3 of four, one step finishes the buffer.
    b.rewind (3);
    EXPECT_FALSE (b.finished());
    b++;
    EXPECT_TRUE (b.finished());
}
} // namespace

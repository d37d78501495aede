/*
 * Checks FutexLock within one process, using threads. A held lock refuses tryLock, and a timed
 * lock gives up after at least its time but succeeds once another thread unlocks. Under contention
 * from four threads mixing untimed, timed and trying acquisitions, no two threads hold it at once,
 * no increment is lost, and it ends unlocked.
 */
#include "platform/FutexLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using Platform::FutexLock;

TEST (FutexLock, AHeldLockIsNotTakenByTryingAndATimedWaitGivesUpThenSucceedsOnceItIsFree)
{
    FutexLock lock;
    ASSERT_TRUE (lock.tryLock());
    EXPECT_FALSE (lock.tryLock());

    const auto start = std::chrono::steady_clock::now();
    // The lock is held by this thread, so this 30 ms wait can only end by giving up.
    EXPECT_FALSE (lock.lock (30));
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (30));

    // The unlock comes from another thread after 20 ms, so the 5000 ms wait succeeds only if
    // unlocking wakes it.
    std::thread releaser ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        lock.unlock();
    });

    EXPECT_TRUE (lock.lock (5000));
    releaser.join();
    lock.unlock();
    EXPECT_FALSE (lock.isLocked());
}

TEST (FutexLock, ThreadsThatContendNeverHoldItTogetherAndNoSleeperIsLeftBehind)
{
    FutexLock lock;
    int counter = 0;
    bool overlapped = false;
    constexpr int threads = 4, rounds = 100000;

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            for (int i = 0; i < rounds; ++i)
            {
                // A mix of the three ways in, including timed waits that may give up.
                const bool taken = (i % 3 == 0) ? lock.lock() : (i % 3 == 1) ? lock.lock (1) : lock.tryLock();
                if (! taken)
                {
                    // A failed try or timed wait falls back to an untimed lock, so every round
                    // does its increment under the lock.
                    lock.lock();
                }

                // Read, maybe yield, then check: a second holder would change counter in between.
                // A lost update would also leave the total below 4 × 100000.
                const int seen = counter;
                if (t == 0 && i % 1000 == 0)
                    std::this_thread::yield();
                if (counter != seen)
                    overlapped = true;
                counter = seen + 1;
                lock.unlock();
            }
        });

    for (auto& worker : workers)
        worker.join();

    EXPECT_FALSE (overlapped);
    EXPECT_EQ (counter, threads * rounds);
    EXPECT_FALSE (lock.isLocked());
}

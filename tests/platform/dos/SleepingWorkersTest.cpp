// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/SleepingWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Workers asleep are woken one at a time, the last to fall asleep first, or
// all at once; a worker wakes only when it is the one woken.
namespace {

struct Crew {
    SpinningMutex mutex;
    SleepingWorkers sleepers{3};
    // Guarded by `mutex`: set for a worker to let it end.
    std::vector<bool> mayEnd = std::vector<bool>(3, false);
    std::vector<std::atomic<bool>> ended = std::vector<std::atomic<bool>>(3);
    // Written under `mutex`: how often each woke.
    std::vector<std::atomic<int>> wakes = std::vector<std::atomic<int>>(3);
    std::vector<std::thread> threads;

    // Each sleeps until it may end, in the order of their numbers.
    void start()
    {
        for (size_t worker = 0; worker < 3; ++worker) {
            threads.emplace_back([this, worker] {
                SleepingWorkers::Lock lock(mutex);
                while (!mayEnd[worker]) {
                    sleepers.sleep(worker, lock);
                    ++wakes[worker];
                }
                ended[worker] = true;
            });
            waitUntilAsleep(worker + 1);
        }
    }
    void waitUntilAsleep(size_t count)
    {
        for (;;) {
            SleepingWorkers::Lock lock(mutex);
            if (sleepers.count() == count)
                return;
            lock.unlock();
            std::this_thread::yield();
        }
    }
    // Lets the chosen one end and wakes it with the lock let go.
    int wakeOne()
    {
        SleepingWorkers::Lock lock(mutex);
        const int chosen = sleepers.choose();
        if (chosen >= 0)
            mayEnd[size_t(chosen)] = true;
        lock.unlock();
        sleepers.wake(chosen);
        return chosen;
    }
    ~Crew()
    {
        {
            SleepingWorkers::Lock lock(mutex);
            mayEnd.assign(3, true);
            sleepers.wakeAll();
        }
        for (std::thread& t : threads)
            t.join();
    }
};

TEST(SleepingWorkers, TheLastToFallAsleepIsWokenFirst)
{
    Crew crew;
    crew.start();
    EXPECT_EQ(crew.wakeOne(), 2);
    crew.threads[2].join();
    crew.threads.erase(crew.threads.begin() + 2);
    EXPECT_TRUE(crew.ended[2]);
    EXPECT_EQ(crew.wakeOne(), 1);
    crew.threads[1].join();
    crew.threads.erase(crew.threads.begin() + 1);
    EXPECT_FALSE(crew.ended[0]);
    SleepingWorkers::Lock lock(crew.mutex);
    EXPECT_EQ(crew.sleepers.count(), 1u);
}

TEST(SleepingWorkers, NoneChosenWhenNoneSleepsAndAllWokenAtOnce)
{
    Crew crew;
    EXPECT_EQ(crew.wakeOne(), -1);
    crew.start();
    {
        SleepingWorkers::Lock lock(crew.mutex);
        crew.mayEnd.assign(3, true);
        crew.sleepers.wakeAll();
        EXPECT_EQ(crew.sleepers.count(), 0u);
    }
    for (std::thread& t : crew.threads)
        t.join();
    crew.threads.clear();
    for (const auto& ended : crew.ended)
        EXPECT_TRUE(ended);
}

TEST(SleepingWorkers, AWorkerWokenWithoutBeingChosenSleepsOnceAgain)
{
    Crew crew;
    crew.start();
    // A wake-up that comes late, when the worker is asleep once more and
    // nobody chose it: it finds nothing to do and sleeps again.
    crew.sleepers.wake(0);
    while (crew.wakes[0] == 0)
        std::this_thread::yield();
    {
        // Taken once the worker sleeps again.
        SleepingWorkers::Lock lock(crew.mutex);
        EXPECT_EQ(crew.sleepers.count(), 3u);
    }
    std::vector<int> chosen;
    for (int i = 0; i < 4; ++i)
        chosen.push_back(crew.wakeOne());
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (std::vector<int>{-1, 0, 1, 2}));
}
}

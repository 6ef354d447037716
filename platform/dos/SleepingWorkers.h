// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/SpinningMutex.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

// Worker threads that sleep until there is work for them, each on a
// condition variable of its own, and are woken one at a time, the last to
// fall asleep first (its cache is the warmest).
//
// One shared condition variable would do the same, but glibc's makes a
// thread that signals it wait until the threads it woke earlier have run:
// the walk, waking a reader, lost milliseconds so on a busy machine. A
// variable with one sleeper never makes anyone wait.
//
// Guarded by the caller's SpinningMutex, which every call but wake() needs
// held.
class SleepingWorkers {
public:
    using Lock = std::unique_lock<SpinningMutex>;

    explicit SleepingWorkers(size_t workers);

    // Sleeps, with `lock` let go meanwhile, until woken or for no reason:
    // the caller looks again either way.
    void sleep(size_t worker, Lock& lock);
    // How many sleep and are not chosen yet.
    size_t count() const { return asleep_.size(); }
    // Chooses the one wake() is to wake: -1 when none sleeps.
    int choose();
    // Wakes the chosen one (-1: none); needs no lock, so that the one woken
    // need not wait for it.
    void wake(int chosen);
    // Wakes every one.
    void wakeAll();

private:
    // One per worker: a worker waits on its own alone.
    std::vector<std::condition_variable> wakeUps_;
    // The workers asleep and not chosen, in the order they fell asleep.
    std::vector<size_t> asleep_;
};

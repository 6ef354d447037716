// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/SleepingWorkers.h"

#include <algorithm>

// Keeps the sleepers as a stack beside their condition variables. choose() takes a worker off
// under the lock, so that no second choose() picks it too, and wake() then signals it.
SleepingWorkers::SleepingWorkers(size_t workers)
    : wakeUps_(workers)
{
    // Room for all, so that falling asleep allocates nothing.
    asleep_.reserve(workers);
}

void SleepingWorkers::sleep(size_t worker, Lock& lock)
{
    asleep_.push_back(worker);
    lock.mutex()->wait(wakeUps_[worker]);
    // Not chosen when it woke for no reason, or when all were woken.
    std::erase(asleep_, worker);
}

int SleepingWorkers::choose()
{
    if (asleep_.empty())
        return -1;
    const size_t chosen = asleep_.back();
    asleep_.pop_back();
    return int(chosen);
}

void SleepingWorkers::wake(int chosen)
{
    if (chosen >= 0)
        wakeUps_[size_t(chosen)].notify_one();
}

void SleepingWorkers::wakeAll()
{
    asleep_.clear();
    for (std::condition_variable& wakeUp : wakeUps_)
        wakeUp.notify_one();
}

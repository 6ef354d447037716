// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

// A mutex held for a few microseconds at a time: a thread that finds it
// taken spins briefly before it sleeps, as waking a sleeper costs far more.
class SpinningMutex {
public:
    void lock() { lock(500); }
    // For a thread whose every wait holds up the rest: it spins longer, as
    // its wake-up after a sleep costs it more than the spinning (the walk's
    // search of /usr, side by side: 352 ms against 377 ms with the short
    // spin).
    void lockEagerly() { lock(5000); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

    // Waits on `cv` with this mutex, held by the caller, let go meanwhile:
    // a plain condition variable is signalled without a lock, where
    // condition_variable_any takes one of its own, which a waiter on its
    // way in or out may hold while the scheduler puts it aside, and the
    // thread that signals then sleeps.
    void wait(std::condition_variable& cv)
    {
        std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
        cv.wait(held);
        held.release();
    }
    std::cv_status waitUntil(std::condition_variable& cv, std::chrono::steady_clock::time_point until)
    {
        std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
        const std::cv_status status = cv.wait_until(held, until);
        held.release();
        return status;
    }

private:
    void lock(int spins)
    {
        // Some tens of microseconds: longer than the lock is held but by a
        // holder the scheduler has put aside.
        for (int i = 0; i < spins; ++i) {
            if (mutex_.try_lock())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        mutex_.lock();
    }

    std::mutex mutex_;
};

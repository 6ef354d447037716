// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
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

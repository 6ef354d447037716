// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// A file system call can block without end (a dead network or FUSE mount).
// The GUI thread never sits in one: such a call runs on another thread, and
// the thread that needs its result waits in short slices (about 10 ms),
// taking a wait turn between them. On the GUI thread a wait turn is one
// message turn of the application, so the window paints and STOP, the menu
// and Ende work while the read hangs; on any other thread it does nothing.
//
// A wait turn answers whether to go on waiting: false once the operation
// that waits has been given up (STOP, Ende). The waiter then stops waiting
// at once and its call fails; the call left behind finishes on its own
// thread later and frees what it holds.
using WaitTurnHandler = std::function<bool()>;

// The application's wait turn; an empty handler: waits never give up.
void SetWaitTurnHandler(WaitTurnHandler handler);

// Called between the slices of a wait that lasts: whether to go on waiting.
bool TakeWaitTurn();

// Waits on `cv` with `lock` (held) until `done()`, in slices of `slice`
// with a wait turn between them, the lock let go meanwhile: true when done,
// false with errno EINTR when the wait was given up.
bool WaitInTurns(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds slice,
                 const std::function<bool()>& done);

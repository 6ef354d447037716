// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/WaitTurn.h"

#include <cerrno>

namespace {
// Set once at start-up, before any wait; read by the waiting threads.
WaitTurnHandler& Handler()
{
    // A function-local static is built on first use, so setting the handler works even from
    // another file's static initialisation.
    static WaitTurnHandler handler;
    return handler;
}
}

void SetWaitTurnHandler(WaitTurnHandler handler)
{
    Handler() = std::move(handler);
}

bool TakeWaitTurn()
{
    const WaitTurnHandler& handler = Handler();
    // Calling an empty std::function throws, so it is tested first.
    return handler ? handler() : true;
}

bool WaitInTurns(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds slice,
                 const std::function<bool()>& done)
{
    while (!cv.wait_for(lock, slice, done)) {
        lock.unlock();
        const bool goOn = TakeWaitTurn();
        lock.lock();
        // Tested again under the lock, since the result may have come in during the turn: a
        // finished wait counts as done even when the turn said to give up.
        if (done())
            break;
        if (!goOn) {
            errno = EINTR;
            return false;
        }
    }
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/WaitTurn.h"

namespace {
// Set once at start-up, before any wait; read by the waiting threads.
WaitTurnHandler& Handler()
{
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
    return handler ? handler() : true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeHelp.h"

#include "platform/win/WinHelp.h"

// Records WinHelp calls in one static list, which keeps them across tests until a caller clears
// it.
QList<fakehelp::HelpCall>& fakehelp::Calls()
{
    static QList<HelpCall> calls;
    return calls;
}

bool WinHelp(QWidget* owner, const QString& helpFile, unsigned command, unsigned long data)
{
    fakehelp::Calls().append({owner, helpFile, command, data});
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help engine as tests of its callers see it, linked in place of the
// real one (platform/win/WinHelp.h): it records every call, shows nothing
// and reports the topic as shown.
#include <QList>
#include <QString>

class QWidget;

namespace fakehelp {

struct HelpCall {
    QWidget* owner = nullptr;
    QString helpFile;
    unsigned command = 0;
    unsigned long data = 0;
};

QList<HelpCall>& Calls();

} // namespace fakehelp

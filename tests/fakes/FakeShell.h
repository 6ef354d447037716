// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shell services and the usage count as a test sets them up, linked in
// place of the real ones (platform/win/Shell.h, platform/win/ModuleUsage.h):
// every call is recorded, and each answers what the test put in.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class QWidget;

namespace fakeshell {

struct LookupCall {
    QString file;
    QString directory;
    QByteArray bufferBefore; // all 250 bytes
};

struct LaunchCall {
    QWidget* owner = nullptr;
    bool defaultOperation = false; // a null operation
    QString file;
    QString parameters;
    QString directory;
    int showCommand = -1;
};

struct UsageCall {
    quintptr instance = 0;
    int messageTurnsBefore = 0; // of the test's counter, at the time of the call
};

struct Answers {
    // FindExecutable writes these bytes and a NUL into the buffer; null
    // writes nothing. Its result: 33 when it writes, else `lookupFailure`.
    QByteArray program;
    int lookupFailure = 31;
    quintptr launchResult = 42;
    // GetModuleUsage answers these one after the other, then 0.
    QList<int> usage;
};

// Forgets the calls and sets the answers.
void Reset(const Answers& answers = {});
const QList<LookupCall>& Lookups();
const QList<LaunchCall>& Launches();
const QList<UsageCall>& Usages();
// A counter the test advances from its own message handlers, noted with
// every usage query: it shows that messages were handled between queries.
int& MessageTurns();

} // namespace fakeshell

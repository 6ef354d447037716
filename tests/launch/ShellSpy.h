#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class QWidget;

// What the program handed to the shell services. The test program is linked
// with the linker's --wrap for FindExecutable and ShellExecute: every call
// goes through a recorder and then on to the real service unchanged.
namespace launchtest {

struct LookupCall {
    QString file;
    QString directory;
    QByteArray bufferBefore; // all 250 bytes
    int result = 0;
};

struct LaunchCall {
    QWidget* owner = nullptr;
    bool defaultOperation = false; // a null operation
    QString file;
    QString parameters;
    QString directory;
    int showCommand = -1;
    quintptr result = 0;
};

QList<LookupCall>& Lookups();
QList<LaunchCall>& Launches();
void ForgetCalls();

} // namespace launchtest

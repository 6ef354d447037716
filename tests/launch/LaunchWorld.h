#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

// What opening a found file needs around the program: a MIME database of
// four types only (XDG_DATA_DIRS), two copies of the test viewer in a folder
// of this test program's own (so that no test program running beside it
// starts the same program file), their desktop entries under XDG_DATA_HOME
// (text/plain through mimeinfo.cache, the second type through a
// mimeapps.list default under XDG_CONFIG_HOME). GIO reads these folders once,
// so the world is made once per process, before anything asks GIO.
namespace launchtest {

// Builds the world in the test home; returns what went wrong, or nothing.
QString PrepareWorld();

QByteArray Home();
QByteArray ViewerProgram();       // opens *.txt (text/plain)
QByteArray SecondViewerProgram(); // opens *.qxv, another program file
QByteArray ApplicationsDir();     // XDG_DATA_HOME/applications
QByteArray ViewerEntry();
QByteArray SecondViewerEntry();

// The drive table for a test: c: is cRoot, d: the test home, where the
// viewers and their desktop entries live.
void UseDrives(const QByteArray& cRoot);

// A fresh records folder that viewers started from now on write to.
class Records {
public:
    Records();
    ~Records();
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    // The pids of the viewers that have written their record, in no order.
    QList<pid_t> pids() const;
    int count() const { return static_cast<int>(pids().size()); }
    QByteArray workingDirectory(pid_t pid) const;
    QList<QByteArray> arguments(pid_t pid) const;
    void stop(pid_t pid) const;
    void stopAll() const;

private:
    QList<QByteArray> fields(pid_t pid) const;
    QByteArray folder_;
};

// Whether the process runs (exists and has not ended).
bool Alive(pid_t pid);
// Polls until the condition holds, up to 10 s, without handling messages.
bool WaitUntil(const std::function<bool()>& condition);

// Starts a program as someone else on the machine would, not through the
// program's shell services; -1 on failure.
pid_t StartForeign(const QList<QByteArray>& argv);
void ReapForeign(pid_t pid);

// The children of this process that have ended and were not reaped.
QList<pid_t> ZombieChildren();

} // namespace launchtest

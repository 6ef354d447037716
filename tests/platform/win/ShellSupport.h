#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

// The world the shell tests run in, made once per test program before GIO
// first looks at it (GIO reads the XDG folders once): a MIME database of
// our own few types only, as XDG_DATA_DIRS; the test viewers copied into a folder of
// this program's own (so no test running beside it starts the same program
// file); desktop entries for them under XDG_DATA_HOME with mimeinfo.cache
// built by update-desktop-database; a mimeapps.list default under
// XDG_CONFIG_HOME.
namespace shelltest {

QByteArray ViewerProgram();   // host path of the compiled viewer's copy
QByteArray ScriptViewer();    // host path of the script viewer's copy
QByteArray ApplicationsDir(); // XDG_DATA_HOME/applications
QByteArray ViewerEntry();     // the entry for text/plain (mimeinfo.cache)
QByteArray PictureEntry();    // the entry for *.qxp (mimeapps.list default, %U)
QByteArray UmlautEntry();     // the entry for *.qxum, in "Bücher €uro łódź"
QByteArray LongEntry();       // the entry for *.qxl, its DOS path over 249 characters

// A fresh records folder that the viewers started from now on write to.
class Records {
public:
    Records();
    ~Records();
    QByteArray folder() const { return folder_; }
    // The pids of the viewers that have written their record.
    QList<pid_t> pids() const;
    // Waits (up to 20 s) until count viewers have written their record.
    bool waitForCount(int count) const;
    // The working folder and argv of the viewer pid.
    QByteArray workingDirectory(pid_t pid) const;
    QList<QByteArray> arguments(pid_t pid) const;
    // Lets one viewer, or every viewer, end.
    void stop(pid_t pid) const;
    void stopAll() const;

private:
    QList<QByteArray> fields(pid_t pid) const;
    QByteArray folder_;
    QByteArray previous_;
};

// Polls until the condition holds, up to 20 s.
bool WaitUntil(const std::function<bool()>& condition);

// Starts a program the way another user of the machine would (not through
// the shell services); returns its pid or -1.
pid_t StartForeign(const QList<QByteArray>& argv);
// Waits for a child started by StartForeign.
void ReapForeign(pid_t pid);
// Ends it and everything it started, and waits for it.
void KillForeign(pid_t pid);

// The children of this test process that have ended and are not reaped.
QList<pid_t> ZombieChildren();

// Makes a file (and its folders), executable (mode 0755) or with the mode given.
void WriteExecutable(const QByteArray& path, const QByteArray& content);
void WriteFile(const QByteArray& path, const QByteArray& content, int mode = 0644);

} // namespace shelltest

// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ViewerRecords.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Tracks viewer processes through files and /proc. A Records object names a folder in the
// environment, which viewers started afterwards inherit; each .rec file found there stands for one
// pid, and stop files created there ask viewers to end. The process helpers read /proc for a
// state, and the waits are built on one polling loop. TestHome() must already be set up, as the
// folder is made below it.
extern char** environ;

namespace {
QByteArray ReadAll(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Touch(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

// "pid (name) state ppid ...": the name may hold blanks and brackets.
bool StateOf(pid_t pid, char& state, QByteArray& parent)
{
    const QByteArray stat = ReadAll("/proc/" + QByteArray::number(pid) + "/stat");
    // The last bracket ends the name even if the name contains brackets itself. For "42 (a) b) S 7
    // ..." the text from two characters further on is "S 7 ...", so the state is S and the parent
    // 7.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() < 2 || rest[0].isEmpty())
        return false;
    state = rest[0].at(0);
    parent = rest[1];
    return true;
}
}

Records::Records()
{
    // The counter gives each object of this process a folder of its own, so a later one never
    // finds the records of an earlier one.
    static int serial = 0;
    folder_ = QFile::encodeName(TestHome()) + "/records-" + QByteArray::number(++serial);
    QDir().mkpath(QFile::decodeName(folder_));
    previous_ = qgetenv("QX_VIEWER_RECORDS");
    setenv("QX_VIEWER_RECORDS", folder_.constData(), 1);
}

Records::~Records()
{
    // The viewers must see the stop before the folder goes away with the
    // test's home, or they would outlive the test.
    stopAll();
    // Each viewer gets the full wait of its own before it is killed, so one that hangs does not
    // shorten the time of the next.
    for (const pid_t pid : pids()) {
        if (!WaitUntil([pid] { return !Alive(pid); }))
            ::kill(pid, SIGKILL);
    }
    // qgetenv gives the same empty value for an unset and for an empty variable; both are restored
    // as unset.
    if (previous_.isEmpty())
        unsetenv("QX_VIEWER_RECORDS");
    else
        setenv("QX_VIEWER_RECORDS", previous_.constData(), 1);
}

QList<pid_t> Records::pids() const
{
    QList<pid_t> found;
    const QStringList names = QDir(QFile::decodeName(folder_)).entryList({QStringLiteral("*.rec")}, QDir::Files);
    // The file name is the pid plus ".rec", so cutting four characters turns "4711.rec" into 4711.
    for (const QString& name : names)
        found.append(static_cast<pid_t>(name.chopped(4).toInt()));
    return found;
}

bool Records::waitForCount(int count) const
{
    return WaitUntil([&] { return pids().size() >= count; });
}

QList<QByteArray> Records::fields(pid_t pid) const
{
    // Every field ends in a zero byte, so the split yields one empty part too many, and only that
    // one is dropped: an empty last argument survives. A missing record gives an empty list, from
    // which the callers get empty values.
    QList<QByteArray> parts = ReadAll(folder_ + '/' + QByteArray::number(pid) + ".rec").split('\0');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

QByteArray Records::workingDirectory(pid_t pid) const { return fields(pid).value(0); }

QList<QByteArray> Records::arguments(pid_t pid) const { return fields(pid).mid(1); }

void Records::stop(pid_t pid) const { Touch(folder_ + "/stop." + QByteArray::number(pid)); }

void Records::stopAll() const { Touch(folder_ + "/stop"); }

bool Alive(pid_t pid)
{
    char state = 0;
    QByteArray parent;
    // A zombie still has its /proc entry, so the entry alone does not prove that the process runs.
    return StateOf(pid, state, parent) && state != 'Z' && state != 'X';
}

bool WaitUntil(const std::function<bool()>& condition)
{
    // 2000 turns of 10 ms make the 20 s; the time the condition itself takes comes on top.
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        QThread::msleep(10);
    }
    return condition();
}

pid_t StartForeign(const QList<QByteArray>& argv)
{
    std::vector<char*> args;
    // The pointers refer to the arrays in argv, which outlive the spawn call. The list must name
    // at least the program, as args[0] is looked up on PATH.
    for (const QByteArray& arg : argv)
        args.push_back(const_cast<char*>(arg.constData()));
    args.push_back(nullptr);
    // A process group of its own, so that KillForeign reaches its children.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group whose id is the child's pid, which is why KillForeign can signal
    // -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int err = ::posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return err == 0 ? pid : -1;
}

void ReapForeign(pid_t pid)
{
    int status = 0;
    // Only an interrupted wait is repeated; another error, such as the child having been reaped
    // already, ends the loop.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void KillForeign(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    ReapForeign(pid);
}

QList<pid_t> ZombieChildren()
{
    QList<pid_t> zombies;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return zombies;
    const QByteArray self = QByteArray::number(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips the entries of /proc that are not processes, such as "self" or "meminfo".
        if (pid <= 0 || *end != '\0')
            continue;
        char state = 0;
        QByteArray parent;
        if (StateOf(static_cast<pid_t>(pid), state, parent) && state == 'Z' && parent == self)
            zombies.append(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return zombies;
}

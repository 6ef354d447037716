// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/StoppableMount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// Mounts a folder through a bindfs daemon that can be frozen with SIGSTOP, so that file access
// through the mount hangs until SIGCONT. Two helpers bound the freeze: a watchdog thread resumes
// the daemon after a set time, and a guardian shell resumes and unmounts it if this process ends
// without the destructor. The destructor undoes everything in order: resume, join the thread,
// unmount, reap the children.
extern char** environ;

namespace {
char StateOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may contain some itself, so the last one counts.
    // In "42 (bindfs) T 1" it is at index 10 and the state at 12.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() ? text[close + 2] : '?';
}
}

// Looks the program up in PATH and does not wait for it. The caller has to reap the returned
// process; -1 means it did not start.
pid_t SpawnProgram(std::initializer_list<QByteArray> args, short flags)
{
    std::vector<QByteArray> own(args);
    std::vector<char*> argv;
    for (QByteArray& a : own)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : pid;
}

// Polls without blocking, so a hanging child costs at most about the bound. False means it is
// still running. A pid of 0 or less returns true at once, so the result of a failed spawn can be
// passed in directly.
bool ReapChild(pid_t pid, std::chrono::milliseconds bound)
{
    for (QDeadlineTimer deadline(bound); pid > 0;) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        // Errors other than an interruption, such as no such child, also mean that nothing is left
        // to wait for.
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

StoppableMount::StoppableMount(const QString& backing, const QString& mountPoint)
    : mountPoint_(QFile::encodeName(mountPoint))
{
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("fusermount")).isEmpty()
        || ::access("/dev/fuse", R_OK | W_OK) != 0) {
        problem_ = "needs bindfs, fusermount and /dev/fuse for a FUSE mount";
        return;
    }
    // Set in advance and cleared only once the mount is seen, so each early exit leaves a reason.
    problem_ = "bindfs could not mount here (FUSE not permitted)";
    QDir().mkpath(mountPoint);
    // With -f bindfs stays in the foreground, so pid_ is the daemon itself and can be signalled
    // and reaped.
    pid_ = SpawnProgram({"bindfs", "-f", QFile::encodeName(backing), mountPoint_});
    if (pid_ <= 0)
        return;
    // "kill -0" sends nothing and only tests whether this process exists. The daemon is continued
    // before the unmount.
    const QByteArray script = "while kill -0 " + QByteArray::number(qint64(::getpid()))
                              + " 2>/dev/null; do sleep 0.5; done; kill -CONT " + QByteArray::number(pid_)
                              + " 2>/dev/null; fusermount -u -z '" + mountPoint_ + "' 2>/dev/null";
    // A session of its own keeps terminal signals meant for the test run, such as Ctrl+C, from
    // ending the guardian too.
    guardian_ = SpawnProgram({"sh", "-c", script}, POSIX_SPAWN_SETSID);
    struct stat below, above;
    const QByteArray parent = QFile::encodeName(QFileInfo(mountPoint).path());
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired();) {
        // bindfs is still starting, so the folder is polled until its device number differs from
        // its parent's.
        if (::stat(mountPoint_.constData(), &below) == 0 && ::stat(parent.constData(), &above) == 0
            && below.st_dev != above.st_dev) {
            problem_ = nullptr;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

StoppableMount::~StoppableMount()
{
    // A stopped daemon could not finish after the unmount. This also sets the flag that lets the
    // watchdog end, which the join waits for.
    resume();
    if (watchdog_.joinable())
        watchdog_.join();
    if (pid_ <= 0)
        return;
    ReapChild(SpawnProgram({"fusermount", "-u", "-z", mountPoint_}), std::chrono::seconds(10));
    if (!ReapChild(pid_, std::chrono::seconds(10))) {
        ::kill(pid_, SIGKILL);
        ReapChild(pid_, std::chrono::seconds(10));
    }
    // Its work is done; it would only wait for this process to end.
    if (guardian_ > 0) {
        ::kill(guardian_, SIGTERM);
        ReapChild(guardian_, std::chrono::seconds(10));
    }
}

void StoppableMount::stop(std::chrono::seconds bound)
{
    // Assigning to a thread that is still joinable would terminate the program, so an earlier
    // watchdog is ended first.
    if (watchdog_.joinable()) {
        resume();
        watchdog_.join();
    }
    // Must be cleared before the new watchdog starts, or that would resume the daemon at once.
    resumed_ = false;
    ::kill(pid_, SIGSTOP);
    // The stop takes effect once the daemon's threads are scheduled.
    for (QDeadlineTimer deadline(10000); !stopped() && !deadline.hasExpired();)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Looks every 50 ms: with a bound of 2 seconds the daemon runs again after about 2.05 seconds
    // at the latest, even if the test itself is blocked on the mount.
    watchdog_ = std::thread([this, bound] {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!resumed_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        resume();
    });
}

void StoppableMount::resume()
{
    // Ends the watchdog's wait. Calling this for a running daemon does no harm, as SIGCONT then
    // changes nothing.
    resumed_ = true;
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

bool StoppableMount::stopped() const { return StateOf(pid_) == 'T'; }

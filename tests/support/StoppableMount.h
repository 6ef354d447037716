// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <thread>

// Starts a program found on PATH; its pid, or -1. posix_spawn rather than
// QProcess: Qt starts a child with clone(CLONE_VM | CLONE_VFORK), and
// ThreadSanitizer's clone interceptor then does the child's after-fork
// bookkeeping on this thread's own state, which the child shares; from then
// on it sees none of this thread's locking and reports every hand-over from
// it as a race.
pid_t SpawnProgram(std::initializer_list<QByteArray> args, short flags = 0);

// Waits up to `bound` for a child to end; whether it did.
bool ReapChild(pid_t pid, std::chrono::milliseconds bound);

// A bindfs mount of `backing` at `mountPoint` (made where it is missing),
// its daemon in the foreground so that it can be stopped, as a dead server
// stops answering. Whatever happens to the test, the daemon is continued and
// the mount taken away: by the destructor, by a watchdog thread after a
// generous bound, and by a guardian process in a session of its own once
// this process has gone.
class StoppableMount {
public:
    StoppableMount(const QString& backing, const QString& mountPoint);
    ~StoppableMount();
    StoppableMount(const StoppableMount&) = delete;
    StoppableMount& operator=(const StoppableMount&) = delete;

    // Why there is no mount, for a test to skip with; nullptr when it is
    // there.
    const char* problem() const { return problem_; }
    // Stopped, and continued by the watchdog after `bound` at the latest.
    void stop(std::chrono::seconds bound);
    void resume();
    bool stopped() const;

private:
    QByteArray mountPoint_;
    pid_t pid_ = -1;
    pid_t guardian_ = -1;
    const char* problem_ = nullptr;
    std::atomic<bool> resumed_{false};
    std::thread watchdog_;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>
#include <functional>

#include <sys/types.h>

// What the recording test viewer (RecordingViewer.cpp) leaves behind, and
// the processes around it.

// A fresh records folder that the viewers started from now on write to
// (QX_VIEWER_RECORDS). Going away, it lets every viewer end and waits for it.
class Records {
public:
    Records();
    ~Records();
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    QByteArray folder() const { return folder_; }
    // The pids of the viewers that have written their record, in no order.
    QList<pid_t> pids() const;
    int count() const { return static_cast<int>(pids().size()); }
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

// Whether the process runs (exists and has not ended).
bool Alive(pid_t pid);
// Polls until the condition holds, up to 20 s, without handling messages.
bool WaitUntil(const std::function<bool()>& condition);

// Starts a program the way another user of the machine would (not through
// the shell services), in a process group of its own; its pid or -1.
pid_t StartForeign(const QList<QByteArray>& argv);
// Waits for a child started by StartForeign.
void ReapForeign(pid_t pid);
// Ends it and everything it started, and waits for it.
void KillForeign(pid_t pid);

// The children of this test process that have ended and are not reaped.
QList<pid_t> ZombieChildren();

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/ProcessEndWatch.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

ProcessEndWatch::ProcessEndWatch(pid_t pid, std::function<void()> onEnd)
    : pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
{
    if (pidfd_ < 0 || !QAbstractEventDispatcher::instance())
        return;
    wake_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read);
    QSocketNotifier* wake = wake_;
    // An ended process stays readable: one wake-up is all it gives. The
    // handler may end this watch; it holds nothing of it but the notifier,
    // which lives on until the loop lets go of it.
    QObject::connect(wake, &QSocketNotifier::activated, wake, [wake, onEnd] {
        wake->setEnabled(false);
        if (onEnd)
            onEnd();
    });
}

ProcessEndWatch::~ProcessEndWatch()
{
    if (wake_) {
        // The descriptor stays open until the notifier has let go of it.
        wake_->setEnabled(false);
        const int fd = pidfd_;
        QObject::connect(wake_, &QObject::destroyed, [fd] { ::close(fd); });
        wake_->deleteLater();
    } else if (pidfd_ >= 0) {
        ::close(pidfd_);
    }
}

bool ProcessEndWatch::ended() const
{
    if (pidfd_ < 0)
        return false;
    pollfd fd{pidfd_, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

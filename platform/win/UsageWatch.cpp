// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/UsageWatch.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QHash>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// How long the last look stands at most.
constexpr qint64 RenewMilliseconds = 2000;
// A program opened a moment ago may still be on its way to running:
// the looks of this long after an open are all fresh.
constexpr qint64 StartingMilliseconds = 250;
// Programs watched at once; the one asked about least recently goes first.
constexpr qsizetype WatchedPrograms = 8;

QElapsedTimer& Clock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

// A process found running the program: a descriptor that becomes readable
// when it ends, and the message loop's watch of it.
struct Copy {
    int pidfd = -1;
    QSocketNotifier* wake = nullptr;
};

class ProgramWatch {
public:
    explicit ProgramWatch(const ProgramModule& module) : module_(module)
    {
        opened_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (opened_ >= 0 && ::inotify_add_watch(opened_, module.path.constData(), IN_OPEN) < 0) {
            ::close(opened_);
            opened_ = -1;
        }
    }
    ~ProgramWatch()
    {
        for (const Copy& copy : copies_)
            release(copy);
        if (opened_ >= 0)
            ::close(opened_);
    }
    ProgramWatch(const ProgramWatch&) = delete;
    ProgramWatch& operator=(const ProgramWatch&) = delete;

    bool watches(const ProgramModule& module) const
    {
        return module.device == module_.device && module.inode == module_.inode;
    }

    QList<pid_t> running()
    {
        const qint64 now = Clock().elapsed();
        if (wasOpened())
            freshUntil_ = now + StartingMilliseconds;
        if (opened_ < 0 || !looked_ || now >= lookedAt_ + RenewMilliseconds || now < freshUntil_ || copyEnded()) {
            look(ProcessesRunning(module_));
            lookedAt_ = now;
            looked_ = true;
        }
        return copies_.keys();
    }

private:
    bool wasOpened()
    {
        if (opened_ < 0)
            return false;
        bool any = false;
        alignas(inotify_event) char events[4096];
        while (::read(opened_, events, sizeof events) > 0)
            any = true;
        return any;
    }

    bool copyEnded() const
    {
        std::vector<pollfd> fds;
        fds.reserve(size_t(copies_.size()));
        for (const Copy& copy : copies_) {
            if (copy.pidfd < 0)
                return true; // one we cannot watch: look every time
            fds.push_back({copy.pidfd, POLLIN, 0});
        }
        return !fds.empty() && ::poll(fds.data(), nfds_t(fds.size()), 0) != 0;
    }

    void look(const QList<pid_t>& found)
    {
        for (auto it = copies_.begin(); it != copies_.end();) {
            if (found.contains(it.key())) {
                ++it;
                continue;
            }
            release(it.value());
            it = copies_.erase(it);
        }
        for (const pid_t pid : found) {
            if (!copies_.contains(pid))
                copies_.insert(pid, watch(pid));
        }
    }

    static Copy watch(pid_t pid)
    {
        Copy copy;
        copy.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (copy.pidfd < 0 || !QAbstractEventDispatcher::instance())
            return copy;
        copy.wake = new QSocketNotifier(copy.pidfd, QSocketNotifier::Read);
        // An ended process stays readable: one wake-up is all it gives.
        QSocketNotifier* wake = copy.wake;
        QObject::connect(wake, &QSocketNotifier::activated, wake, [wake] { wake->setEnabled(false); });
        return copy;
    }

    static void release(const Copy& copy)
    {
        if (copy.wake) {
            // The descriptor stays open until the notifier has let go of it.
            copy.wake->setEnabled(false);
            const int fd = copy.pidfd;
            QObject::connect(copy.wake, &QObject::destroyed, [fd] { ::close(fd); });
            copy.wake->deleteLater();
        } else if (copy.pidfd >= 0) {
            ::close(copy.pidfd);
        }
    }

    ProgramModule module_;
    int opened_ = -1; // inotify: the program file was opened
    QHash<pid_t, Copy> copies_;
    bool looked_ = false;
    qint64 lookedAt_ = 0;
    qint64 freshUntil_ = 0;
};

std::vector<std::unique_ptr<ProgramWatch>>& Watches()
{
    // Never destroyed: its notifiers must not outlive the message loop's end.
    static auto* list = new std::vector<std::unique_ptr<ProgramWatch>>;
    return *list;
}

} // namespace

QList<pid_t> CopiesRunning(const ProgramModule& module)
{
    if (!module.valid)
        return {};
    auto& list = Watches();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->watches(module)) {
            // Most recently asked first.
            std::rotate(list.begin(), list.begin() + qsizetype(i), list.begin() + qsizetype(i) + 1);
            return list.front()->running();
        }
    }
    list.insert(list.begin(), std::make_unique<ProgramWatch>(module));
    if (qsizetype(list.size()) > WatchedPrograms)
        list.pop_back();
    return list.front()->running();
}
